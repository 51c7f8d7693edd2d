/*
 * Validates and decodes UTF-8 one sequence at a time. scan() checks the lead byte and each
 * continuation byte against the range allowed at its position, and reports how many bytes it
 * consumed. decode() adds a bounds check around it, and the string helpers walk text by those
 * lengths, except that trim() steps over an invalid byte singly.
 */
#include "velto_tuning/utf8.hpp"

namespace velto_tuning::utf8 {

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace {

// Length of the longest prefix at pos that is a valid start of a sequence (the "maximal subpart"),
// and whether it is complete. Follows the well-formed byte table of the Unicode standard.
struct Scan {
    std::size_t length; // bytes consumed (at least 1)
    bool complete;
    char32_t code_point;
};

// Reads text[pos] unchecked, so pos must be below text.size(). Payload bits gather six per byte:
// E2 82 AC gives 2, then 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
Scan scan(std::string_view text, std::size_t pos) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return {1, true, b0};
    std::size_t need = 0;
    // Second-byte bounds narrow after E0, ED, F0 and F4 to reject overlong forms, surrogates and
    // values above 0x10FFFF; C0, C1 and F5..FF start nothing.
    unsigned char low = 0x80, high = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {1, false, 0};
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        // A failure reports the lead plus the continuations that passed, so the failing byte is
        // scanned again as a new start: E0 80 gives two invalid units.
        if (pos + i >= text.size()) return {i, false, 0};
        const unsigned char b = byte(pos + i);
        if (b < low || b > high) return {i, false, 0};
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {i, true, cp};
}

} // namespace

// Returns 0, leaving code_point unchanged, at or past the end or on an invalid sequence.
std::size_t decode(std::string_view text, std::size_t pos, char32_t& code_point) noexcept {
    if (pos >= text.size()) return 0;
    const Scan s = scan(text, pos);
    if (!s.complete) return 0;
    code_point = s.code_point;
    return s.length;
}

std::size_t leading_white_space(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        const std::size_t length = decode(text, pos, cp);
        if (length == 0 || !is_white_space(cp)) break;
        pos += length;
    }
    return pos;
}

std::string_view trim(std::string_view text) noexcept {
    text.remove_prefix(leading_white_space(text));
    // Walk forwards remembering where the last non-white-space character ended.
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        std::size_t length = decode(text, pos, cp);
        const bool white = length != 0 && is_white_space(cp);
        // An invalid byte counts as non-white space, so trimming never drops it.
        if (length == 0) length = 1;
        pos += length;
        if (!white) end = pos;
    }
    return text.substr(0, end);
}

std::size_t first_invalid(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Scan s = scan(text, pos);
        if (!s.complete) return pos;
        pos += s.length;
    }
    return std::string_view::npos;
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const Scan s = scan(bytes, pos);
        if (s.complete) {
            out.append(bytes.substr(pos, s.length));
        } else {
            // One replacement per invalid unit, so the output can outgrow the reservation.
            out += "\xEF\xBF\xBD";
        }
        pos += s.length;
    }
    return out;
}

} // namespace velto_tuning::utf8
