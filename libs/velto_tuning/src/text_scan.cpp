/*
 * Parses integers and doubles by C-locale rules, whatever the process locale, and reads a stream
 * to its end. scan_int64 does the digit work itself, and scan_int32 only clamps its result.
 * scan_double copies the acceptable characters into a string, then converts that copy with
 * strtod_l under a "C" locale handle that c_locale creates once and keeps. read_all takes raw
 * bytes from the stream buffer and bypasses formatted extraction.
 */
#include "text_scan.hpp"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace Tunings::detail {

std::int64_t scan_int64(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that INT64_MIN is representable.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (overflow) continue;
        // Tests value * 10 - digit >= min without overflowing: min + digit is negative, so the
        // division rounds up, which makes the test exact for integers. After overflow the
        // remaining digits are only consumed.
        if (value < (min + digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflow) return negative ? min : std::numeric_limits<std::int64_t>::max();
    if (negative) return value;
    // Only a positive text equal to 2^63 accumulates to exactly min; its negation does not fit, so
    // it saturates like any other overflow.
    return value == min ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int32_t scan_int32(std::string_view text) noexcept {
    const std::int64_t value = scan_int64(text);
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

namespace {

locale_t c_locale() noexcept {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

double scan_double(std::string_view text) noexcept {
    // Collect the characters a classic-locale num_get accepts: sign, digits (leading zeros folded),
    // one decimal point, and an exponent only after a digit. The collected text must then convert whole.
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i]))
        ++i;
    std::string collected;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) collected += text[i++];
    bool found_mantissa = false;
    // Leading zeros add a single '0', so "0007.5" is collected as "07.5", and they still count as
    // mantissa digits for a later exponent.
    while (i < text.size() && text[i] == '0') {
        if (!found_mantissa) collected += '0';
        found_mantissa = true;
        ++i;
    }
    bool found_dec = false;
    bool found_sci = false;
    while (i < text.size()) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            collected += c;
            found_mantissa = true;
        } else if (c == '.' && !found_dec && !found_sci) {
            collected += '.';
            found_dec = true;
        } else if ((c == 'e' || c == 'E') && !found_sci && found_mantissa) {
            collected += 'e';
            found_sci = true;
            // A trailing 'e' leaves collected ending in 'e', which does not convert whole, so the
            // result is 0. Without a sign, continue re-examines the current character because i
            // has already moved past the 'e'.
            if (++i >= text.size()) break;
            if (text[i] == '+' || text[i] == '-') {
                collected += text[i];
            } else {
                continue;
            }
        } else {
            break;
        }
        ++i;
    }
    // Letters other than e/E end collection, so strtod_l never sees hex prefixes, "inf" or "nan".
    // Text such as "-" or "." converts nothing and also gives 0.
    if (collected.empty()) return 0.0;
    char* end = nullptr;
    const double value = strtod_l(collected.c_str(), &end, c_locale());
    if (end == collected.c_str() || *end != '\0') return 0.0;
    if (value == std::numeric_limits<double>::infinity()) return std::numeric_limits<double>::max();
    if (value == -std::numeric_limits<double>::infinity()) return -std::numeric_limits<double>::max();
    return value;
}

std::string read_all(std::istream& input) {
    std::string text;
    std::streambuf* buffer = input.rdbuf();
    if (buffer == nullptr) return text;
    char chunk[65536];
    for (;;) {
        // The loop ends when sgetn delivers nothing more; eofbit then records that the stream was
        // read to its end.
        const std::streamsize got = buffer->sgetn(chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    input.setstate(std::ios::eofbit);
    return text;
}

} // namespace Tunings::detail
