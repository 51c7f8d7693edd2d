/*
 * Splits a Scala text into lines, keeping each line's ending, then marks which lines the reader
 * takes as the description, the count and each tone. Lines starting with '!' are skipped for every
 * role. Tone lines are taken until the stated count is reached.
 */
#include "scala_lines.hpp"

#include <charconv>
#include <cstdint>

namespace harmel_core::scala_lines {

namespace {

// The reader's count: leading white space, a sign, then digits up to the first non-digit.
std::int64_t leading_number(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos) return 0;
    text.remove_prefix(start);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::int64_t value = 0;
    // from_chars stops at the first non-digit: " 12 notes" gives 12. A failed parse leaves 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

Layout layout(std::string_view text) {
    Layout result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::size_t next = end;
        if (end < text.size())
            next += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        result.lines.push_back({text.substr(start, end - start), text.substr(end, next - end)});
        start = next;
    }
    std::int64_t count = 0;
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        const std::string_view line = result.lines[i].text;
        if (line.starts_with('!')) continue;
        if (!result.description) {
            result.description = i;
        } else if (!result.count) {
            result.count = i;
            count = leading_number(line);
        } else if (static_cast<std::int64_t>(result.tones.size()) < count && !line.empty()) {
            result.tones.push_back(i);
        }
    }
    return result;
}

} // namespace harmel_core::scala_lines
