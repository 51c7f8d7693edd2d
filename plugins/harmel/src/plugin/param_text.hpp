#pragma once
// The texts of the five host parameters and the parsers for typed texts. Plain functions, so every
// rule can be checked without a host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harmel {

// "3: Pelog" — the slot number counts from 1.
std::string set_position_text(std::int64_t value, std::string_view label);
std::string morph_time_text(double value);          // one decimal
std::string reference_frequency_text(double value); // three decimals
std::string transpose_text(std::int64_t value);     // explicit sign, also for zero
std::string mts_enabled_text(bool on);              // "Enabled" / "Disabled"

// Text up to the first colon, trimmed, as a signed decimal integer, minus 1.
std::optional<double> parse_set_position(std::string_view text);
// First white-space-separated word as a 32-bit float.
std::optional<double> parse_float_word(std::string_view text);
// First white-space-separated word as a signed decimal integer.
std::optional<double> parse_transpose(std::string_view text);
// "1"/"on"/"enabled" and "0"/"off"/"disabled", trimmed, any letter case.
std::optional<double> parse_mts_enabled(std::string_view text);

} // namespace harmel
