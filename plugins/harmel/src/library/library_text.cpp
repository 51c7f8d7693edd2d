/*
 * Decodes UTF-8 strictly with one shared decoder that reports how long each malformed stretch is,
 * and builds validation, U+FFFD repair, lowercasing, white-space splitting and trimming on top of
 * it. Every public function walks the bytes one code point at a time through decode, so invalid
 * bytes are handled the same way everywhere: copied or replaced as a unit, never split.
 * Lowercasing uses a C.UTF-8 locale opened once per process. When that locale cannot be opened,
 * only ASCII letters change case. The two mappings that are not one character to one are handled
 * by hand.
 */
#include "library/library_text.hpp"

#include <cwctype>
#include <locale.h>

namespace harmel::library {

namespace {

// Decodes one code point at `i`. Returns the number of bytes used, or 0 with `bad` set to the length
// of the maximal invalid subpart (at least 1) when the bytes there are not well-formed.
std::size_t decode(std::string_view s, std::size_t i, char32_t& code, std::size_t& bad) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        code = c;
        return 1;
    }
    // low and high bound only the second byte. The narrower bounds for E0, ED, F0 and F4 reject
    // overlong forms, surrogates and values above U+10FFFF. For example, E0 80 80 fails at k == 1
    // because 0x80 is below 0xA0, so bad is 1.
    std::size_t len = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        // Bytes 80–C1 and F5–FF never start a sequence, so a stray continuation byte is one
        // invalid unit on its own.
        bad = 1;
        return 0;
    }
    // Keeps the payload bits of the lead byte (5, 4 or 3 of them). For example, C3 A9 gives 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9.
    code = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            // A sequence cut off by the end counts the lead byte and the continuations already
            // accepted. For example, a trailing E2 82 gives bad == 2.
            bad = k;
            return 0;
        }
        unsigned char next = byte(i + k);
        unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            // The offending byte is not counted in bad, so it is decoded afresh as the start of
            // the next unit.
            bad = k;
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return len;
}

// Callers pass decoded code points or their towlower mapping, so the four branches cover every
// value it receives. For example, 0xE9 becomes C3 A9.
void encode(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Characters that the word-final sigma rule looks through: apostrophes, full stops, colons, middle
// dots, soft hyphens, modifier letters and combining or format marks.
bool is_case_ignorable(char32_t c) {
    switch (c) {
    case 0x27: case 0x2E: case 0x3A: case 0x5E: case 0x60: case 0xA8: case 0xAD: case 0xAF: case 0xB4:
    case 0xB7: case 0xB8: case 0x0374: case 0x0375: case 0x037A: case 0x0384: case 0x0385: case 0x0387:
    case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFEFF:
        return true;
    default:
        break;
    }
    return (c >= 0x02B0 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool is_cased(char32_t c, locale_t utf8) {
    // Without the locale, only ASCII letters count as cased.
    if (!utf8) return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    return iswupper_l(static_cast<wint_t>(c), utf8) || iswlower_l(static_cast<wint_t>(c), utf8);
}

// The first code point before `end` (reading backwards) that is not case-ignorable is cased.
bool cased_before(std::string_view s, std::size_t end, locale_t utf8) {
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t code = 0;
        std::size_t bad = 0;
        std::size_t used = decode(s, start, code, bad);
        // Bytes that do not decode to exactly the span ending at `end` are treated as not cased,
        // which stops the look-behind.
        if (used == 0 || start + used != end) return false;
        if (!is_case_ignorable(code)) return is_cased(code, utf8);
        end = start;
    }
    return false;
}

// The first code point from `begin` on that is not case-ignorable is cased.
bool cased_after(std::string_view s, std::size_t begin, locale_t utf8) {
    while (begin < s.size()) {
        char32_t code = 0;
        std::size_t bad = 0;
        std::size_t used = decode(s, begin, code, bad);
        // A malformed byte ends the look-ahead as not cased.
        if (used == 0) return false;
        if (!is_case_ignorable(code)) return is_cased(code, utf8);
        begin += used;
    }
    return false;
}

} // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t code = 0;
        std::size_t bad = 0;
        std::size_t used = decode(bytes, i, code, bad);
        // Returns the offset of the first malformed unit. For example, "ab\xFF" gives 2.
        if (used == 0) return i;
        i += used;
    }
    return i;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::string lossy_utf8(std::string_view bytes) {
    // Valid input is copied as is, without the per-unit loop.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t code = 0;
        std::size_t bad = 0;
        std::size_t used = decode(bytes, i, code, bad);
        if (used == 0) {
            // One U+FFFD replaces each maximal invalid unit. For example, E2 82 41 yields U+FFFD
            // followed by "A", because bad is 2 and the loop resumes at 0x41.
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, used));
            i += used;
        }
    }
    return out;
}

void append_lowercase(std::string& out, std::string_view text) {
    // glibc's UTF-8 locale carries the Unicode case tables.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII go through in one step.
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
        if (run > i) {
            std::size_t at = out.size();
            out.append(text.substr(i, run - i));
            // Only the newly appended bytes are scanned, so whatever `out` already held is left
            // alone.
            for (std::size_t k = at; k < out.size(); ++k) {
                if (out[k] >= 'A' && out[k] <= 'Z') out[k] = static_cast<char>(out[k] + 32);
            }
            i = run;
            continue;
        }
        char32_t code = 0;
        std::size_t bad = 0;
        std::size_t used = decode(text, i, code, bad);
        if (used == 0) {
            // Invalid bytes are copied unchanged and skipped by their unit length, so lowercasing
            // never changes where text is malformed.
            out.append(text.substr(i, bad));
            i += bad;
            continue;
        }
        // The two mappings that are not one character to one: dotted capital I keeps its dot as a
        // combining mark, and capital sigma ends a word as final sigma.
        if (code == 0x0130) {
            out += "i\xCC\x87";
        } else if (code == 0x03A3) {
            // The neighbours are looked up in the source text, not in `out`. For example, in
            // "ΟΔΟΣ" an Ο comes before the Σ and nothing follows it, so it takes the final form. A
            // lone "Σ" has nothing cased before it and keeps the ordinary form.
            bool word_final = cased_before(text, i, utf8) && !cased_after(text, i + used, utf8);
            out += word_final ? "\xCF\x82" : "\xCF\x83";
        } else {
            encode(utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), utf8)) : code, out);
        }
        i += used;
    }
}

std::string lowercase(std::string_view text) {
    std::string out;
    // Only a hint: the output can be longer than the input, since U+0130 grows from 2 bytes to 3.
    out.reserve(text.size());
    append_lowercase(out, text);
    return out;
}

std::vector<std::string> split_whitespace(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        std::size_t bad = 0;
        std::size_t used = decode(text, i, code, bad);
        // Leading, trailing and repeated spaces produce no empty tokens. For example, " a  b "
        // gives {"a", "b"}.
        if (used != 0 && is_space(code)) {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            // A malformed unit stays inside the current token, so invalid bytes never split a
            // word. `used` is reset so that the loop advances past them.
            std::size_t n = used != 0 ? used : bad;
            current.append(text.substr(i, n));
            used = n;
        }
        i += used;
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t code = 0;
        std::size_t bad = 0;
        std::size_t used = decode(text, begin, code, bad);
        // Trimming stops at the first malformed unit; invalid bytes are never removed.
        if (used == 0 || !is_space(code)) break;
        begin += used;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t code = 0;
        std::size_t bad = 0;
        std::size_t used = decode(text, start, code, bad);
        // The step back never goes below `begin`, so a string made only of spaces ends as an empty
        // view. The result points into `text`, which must outlive it.
        if (used == 0 || start + used != end || !is_space(code)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool has_extension(const std::filesystem::path& path, std::string_view wanted) {
    const std::string ext = path.extension().string();
    // extension() includes the dot, hence the +1. For example, "a.SCL" gives ".SCL", which matches
    // "scl" after ASCII folding; non-ASCII bytes must match exactly.
    if (ext.size() != wanted.size() + 1) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        char c = ext[i + 1];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != wanted[i]) return false;
    }
    return true;
}

} // namespace harmel::library
