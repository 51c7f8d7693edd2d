/*
 * Formats host parameter values as text and reads typed text back into plain parameter values.
 * Formatting goes through to_chars, so decimals always use a point whatever the locale. Parsing is
 * done by hand or with from_chars for the same reason. Each parser returns nullopt instead of a
 * partial value when the text does not fit. The set position is stored counting from 0 and shown
 * and read counting from 1.
 */
#include "param_text.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace harmel {

namespace {

// Matches the six C-locale space characters and does not consult the locale, as std::isspace
// would.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view first_word(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    std::size_t n = 0;
    while (n < s.size() && !is_space(s[n])) ++n;
    return s.substr(0, n);
}

// A decimal 32-bit integer with an optional sign, and nothing else.
std::optional<std::int32_t> parse_i32(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // The limit is one above INT32_MAX so that "-2147483648" passes. Checking after every
        // digit stops v from overflowing on long digit strings.
        if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    // Rejects "+2147483648", which got past the digit loop.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Fixed decimals with a point whatever LC_NUMERIC the host set (printf would write "440,000" in a
// German desktop session).
std::string fixed_text(double value, int decimals) {
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, result.ptr);
}

} // namespace

std::string set_position_text(std::int64_t value, std::string_view label) {
    // A value of 2 with the label "Pelog" gives "3: Pelog".
    return std::to_string(value + 1) + ": " + std::string(label);
}
std::string morph_time_text(double value) { return fixed_text(value, 1); }
std::string reference_frequency_text(double value) { return fixed_text(value, 3); }
std::string transpose_text(std::int64_t value) { return (value >= 0 ? "+" : "") + std::to_string(value); }
std::string mts_enabled_text(bool on) { return on ? "Enabled" : "Disabled"; }

std::optional<double> parse_set_position(std::string_view text) {
    // Without a colon, find returns npos and substr keeps the whole text, so "3" reads the same as
    // "3: Pelog".
    const auto colon = text.find(':');
    const auto number = parse_i32(trim(text.substr(0, colon)));
    if (!number) return std::nullopt;
    // "3: Pelog" gives 2.0. There is no range check here, so "0" gives -1.0.
    return static_cast<double>(*number) - 1.0;
}

std::optional<double> parse_float_word(std::string_view text) {
    std::string_view word = first_word(text);
    // from_chars does not accept a leading plus, so one plus is removed here. "++5" is still
    // refused on the next line.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') return std::nullopt;
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
    // Trailing characters inside the word refuse the text, as in "440Hz". "440 Hz" passes because
    // only the first word is read.
    if (end != word.data() + word.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // A well-formed number beyond float's range is still a number: it reads as infinity or
        // (nearly) zero, and the parameter's clamp brings it into range. from_chars leaves the value
        // untouched in that case, so strtof supplies it.
        value = std::strtof(std::string(word).c_str(), nullptr);
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    // from_chars reads "nan", so NaN has to be refused here.
    if (std::isnan(value)) return std::nullopt;
    // The value is read as a float, so it is rounded to float precision before being widened.
    return static_cast<double>(value);
}

std::optional<double> parse_transpose(std::string_view text) {
    // "+7 st" gives 7.0, because parse_i32 accepts a sign and only the first word is read.
    const auto number = parse_i32(first_word(text));
    if (!number) return std::nullopt;
    return static_cast<double>(*number);
}

std::optional<double> parse_mts_enabled(std::string_view text) {
    std::string lower(trim(text));
    // The cast to unsigned char keeps negative char values out of tolower.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "1" || lower == "on" || lower == "enabled") return 1.0;
    if (lower == "0" || lower == "off" || lower == "disabled") return 0.0;
    return std::nullopt;
}

} // namespace harmel
