#pragma once
// The lines of a Scala scale text as the scale reader sees them: which line is the description, which
// the note count and which holds each tone. The scale editor rewrites single lines of a text with it.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace harmel_core::scala_lines {

struct Line {
    std::string_view text;   // without its line end
    std::string_view ending; // "\n", "\r\n", "\r", or empty for a last line without one
};

struct Layout {
    std::vector<Line> lines;
    std::optional<std::size_t> description; // index into `lines`
    std::optional<std::size_t> count;
    std::vector<std::size_t> tones; // the line of each tone, in order
};

// Lines end at LF, CR or CR LF, as the reader splits them; tones are read up to the stated count.
Layout layout(std::string_view text);

} // namespace harmel_core::scala_lines
