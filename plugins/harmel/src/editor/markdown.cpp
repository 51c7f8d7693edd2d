/*
 * Splits trimmed text into blocks at each "\n\n" and classifies each block by its leading marker
 * as a heading, a bold line, a link or a paragraph. parse does the splitting, and classify handles
 * one block at a time.
 */
#include "editor/markdown.hpp"

namespace harmel::editor::markdown {

namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view SPACE = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(SPACE);
    return text.substr(first, last - first + 1);
}

Block classify(std::string_view block) {
    if (block.starts_with("# ")) return {BlockKind::Heading, std::string(block.substr(2)), {}};
    if (block.starts_with("## ")) return {BlockKind::Strong, std::string(block.substr(3)), {}};
    if (block.starts_with('[') && block.ends_with(')')) {
        // The label ends at the first "](": a label never holds one, a target may.
        const auto middle = block.find("](");
        if (middle != std::string_view::npos) {
            // For "[Guide](a(b))", middle is 6, so the label is "Guide" and the target is the 4
            // characters from index 8, "a(b)".
            return {BlockKind::Link, std::string(block.substr(1, middle - 1)),
                    std::string(block.substr(middle + 2, block.size() - 1 - (middle + 2)))};
        }
    }
    return {BlockKind::Paragraph, std::string(block), {}};
}

} // namespace

std::vector<Block> parse(std::string_view text) {
    std::vector<Block> blocks;
    text = trim(text);
    if (text.empty()) return blocks;
    while (true) {
        // Blocks are not trimmed themselves, so "a\n\n\nb" gives the paragraphs "a" and "\nb", and
        // "\r\n\r\n" does not split.
        const auto end = text.find("\n\n");
        blocks.push_back(classify(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
    return blocks;
}

} // namespace harmel::editor::markdown
