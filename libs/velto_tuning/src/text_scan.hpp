#pragma once
// Number and line scanning shared by the Scala readers. The number rules copy what the classic text
// streams and strtol do, but never consult the process locale.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace Tunings::detail {

// C-locale isspace: blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_c_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtoll rules in base 10: leading white space, optional sign, digits up to the first non-digit;
// no digits gives 0; out-of-range values saturate.
std::int64_t scan_int64(std::string_view text) noexcept;

// scan_int64 kept in 32 bits (saturating, so a huge value never wraps into a plausible one).
std::int32_t scan_int32(std::string_view text) noexcept;

// What `stream >> double` on a classic-locale stream yields, 0 when nothing can be read (and the
// stream's +/-max on overflow).
double scan_double(std::string_view text) noexcept;

// Calls on_line(line) for each line; a line ends at LF, CR, or CR LF. A last unterminated line counts.
template <class OnLine> void for_each_line(std::string_view text, OnLine&& on_line) {
    std::size_t start = 0;
    const std::size_t size = text.size();
    while (start < size) {
        std::size_t end = start;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        on_line(text.substr(start, end - start));
        if (end >= size) return;
        start = end + 1;
        if (text[end] == '\r' && start < size && text[start] == '\n') ++start;
    }
}

// Reads a stream to its end.
std::string read_all(std::istream& input);

} // namespace Tunings::detail
