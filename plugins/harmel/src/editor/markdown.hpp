#pragma once
// The small Markdown subset of the built-in guide texts: blocks separated by blank lines, each a
// heading, a bold line, a link or a paragraph. Parsing is separate from drawing so it can be checked
// without a GUI.

#include <string>
#include <string_view>
#include <vector>

namespace harmel::editor::markdown {

enum class BlockKind { Heading, Strong, Link, Paragraph };

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    std::string text;   // heading or bold text without its marker, the link's label, or the paragraph
    std::string target; // links only
    bool operator==(const Block&) const = default;
};

// Trims the text, splits it at every "\n\n" and classifies each block. An empty text has no blocks.
std::vector<Block> parse(std::string_view text);

} // namespace harmel::editor::markdown
