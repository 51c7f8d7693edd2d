// The guide texts' Markdown subset: how blocks are split and classified, and the shipped texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/guide_texts.hpp"
#include "editor/markdown.hpp"

namespace {

using harmel::editor::markdown::Block;
using harmel::editor::markdown::BlockKind;
using harmel::editor::markdown::parse;

// One case of the single-block table: the input, the kind it must parse to, the text the block
// keeps, and the link target, which stays empty for every kind but Link.
struct OneBlock {
    const char* text;
    BlockKind kind;
    const char* shown;
    const char* target;
};

// The cases pin each classifier rule. Only "# " and "## " followed by text make a Heading or
// Strong block. Three hashes, a missing space or a bare hash stay a Paragraph with the markup
// kept. A Link needs the whole block to be "[label](target)", so text before or after it, or a
// space between "]" and "(", leaves a paragraph. A heading marker on a block's second line does
// not count.
TEST(Markdown, ClassifiesOneBlock) {
    const OneBlock cases[] = {
        {"# A first session", BlockKind::Heading, "A first session", ""},
        {"## Reading the examples", BlockKind::Strong, "Reading the examples", ""},
        {"### Deeper", BlockKind::Paragraph, "### Deeper", ""},
        {"#No space", BlockKind::Paragraph, "#No space", ""},
        {"#", BlockKind::Paragraph, "#", ""},
        {"x", BlockKind::Paragraph, "x", ""},
        {"[Label](https://example.org/a_b)", BlockKind::Link, "Label", "https://example.org/a_b"},
        // The label ends at the first "](", the target at the final ")".
        {"[a](b](c))", BlockKind::Link, "a", "b](c)"},
        {"[](https://example.org)", BlockKind::Link, "", "https://example.org"},
        {"[", BlockKind::Paragraph, "[", ""},
        {"[no link here", BlockKind::Paragraph, "[no link here", ""},
        {"[label] (not a link)", BlockKind::Paragraph, "[label] (not a link)", ""},
        {"[label](target) and more", BlockKind::Paragraph, "[label](target) and more", ""},
        {"See [label](target)", BlockKind::Paragraph, "See [label](target)", ""},
        {"[)", BlockKind::Paragraph, "[)", ""},
        {"first line\n# not a heading", BlockKind::Paragraph, "first line\n# not a heading", ""},
    };
    for (const OneBlock& c : cases) {
        const std::vector<Block> blocks = parse(c.text);
        // ASSERT_EQ ends the test at the first case that does not give exactly one block, so
        // blocks[0] is read only when it exists; streaming the input names the failing case.
        ASSERT_EQ(blocks.size(), 1u) << c.text;
        EXPECT_EQ(blocks[0], (Block{c.kind, c.shown, c.target})) << c.text;
    }
}

// The leading line feeds and spaces before "# Title" and the whitespace-only last line are
// dropped, a single line feed stays inside a paragraph, and each blank line ends a block.
TEST(Markdown, TrimsTheTextAndSplitsAtBlankLines) {
    const std::vector<Block> blocks =
        parse("\n\n  # Title\n\nline one\nline two\n\n## Part\n\n[L](t)\n \t\n");
    const std::vector<Block> expected = {
        {BlockKind::Heading, "Title", ""},
        {BlockKind::Paragraph, "line one\nline two", ""},
        {BlockKind::Strong, "Part", ""},
        {BlockKind::Link, "L", "t"},
    };
    EXPECT_EQ(blocks, expected);
    // Only the text's ends are trimmed: a third line feed starts the next block.
    EXPECT_EQ(parse("a\n\n\n# b"),
              (std::vector<Block>{{BlockKind::Paragraph, "a", ""}, {BlockKind::Paragraph, "\n# b", ""}}));
    // Text made only of whitespace gives no blocks, not one empty paragraph.
    EXPECT_TRUE(parse(" \n\n\t ").empty());
}

// Writes the Heading and Strong blocks of a text back as "# " and "## " lines so the expected
// outlines below read like the source; links and paragraphs are dropped.
std::vector<std::string> headings(std::string_view text) {
    std::vector<std::string> found;
    for (const Block& block : parse(text)) {
        if (block.kind == BlockKind::Heading) found.push_back("# " + block.text);
        if (block.kind == BlockKind::Strong) found.push_back("## " + block.text);
    }
    return found;
}

// Both outlines are compared whole and in order, so adding, renaming or moving a section of either
// guide text means updating these lists.
TEST(GuideTexts, HaveTheirSectionsInOrder) {
    const std::vector<std::string> listening = {
        "# A first listening session",
        "## Reading the examples",
        "## A familiar starting point",
        "## 19 EDO: change one voice",
        "## 22 EDO: four shades of a third",
        "## 31 EDO: smaller movements",
        "## 7 EDO: follow a melody",
        "## Bohlen\u2013Pierce: a different repeat",
        "## Compare a phrase, then try morphing",
        "## Pure ratios and detuned synth chords",
        "## Sources and further listening",
    };
    EXPECT_EQ(headings(harmel::editor::listening_guide_text()), listening);
    const std::vector<std::string> quick = {
        "# Quick guide",      "## Choose a scale",     "## Hear the difference",
        "## Use a Scale set", "## Edit and transpose", "## Zoom and help",
    };
    EXPECT_EQ(headings(harmel::editor::quick_guide_text()), quick);
}

TEST(GuideTexts, LinkOnlyToWebPagesAndEndTheQuickGuideWithOne) {
    for (const std::string_view text :
         {harmel::editor::listening_guide_text(), harmel::editor::quick_guide_text()}) {
        int links = 0;
        for (const Block& block : parse(text)) {
            // A block that looks like a link but did not parse as one would show its Markdown.
            EXPECT_FALSE(block.kind == BlockKind::Paragraph && block.text.starts_with('[')) << block.text;
            if (block.kind != BlockKind::Link) continue;
            ++links;
            EXPECT_FALSE(block.text.empty());
            EXPECT_TRUE(block.target.starts_with("https://")) << block.target;
            EXPECT_EQ(block.target.find_first_of(" \t\n\"'"), std::string::npos) << block.target;
        }
        EXPECT_GE(links, 1);
    }
    // The quick guide's final block must be a link, so new text has to go before it.
    EXPECT_EQ(parse(harmel::editor::quick_guide_text()).back().kind, BlockKind::Link);
}

} // namespace
