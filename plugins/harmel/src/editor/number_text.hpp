#pragma once
// Numbers as the editor writes and reads them: always with a decimal point, whatever LC_NUMERIC the host
// set. Dear ImGui's numeric widgets print through the C library's printf and read through sscanf, both of
// which follow the process locale, so a host with a decimal-comma locale would get "440,00 Hz" and have
// "440.5" read as 440. Every number the editor shows or takes goes through these instead.

#include <optional>
#include <string>
#include <string_view>

namespace harmel::editor {

// Fixed decimals, a decimal point, no grouping: format_number(440.0, 2) == "440.00". A value that
// rounds to zero loses its sign ("0.0", never "-0.0").
std::string format_number(double value, int decimals);

// The shortest text that reads back as the same double: "1.5", "0.001", "1200".
std::string format_shortest(double value);

// A number the user typed: spaces around it, a leading '+', a decimal point or a decimal comma, and the
// field's unit after it (unit " Hz" accepts "440.5 Hz", "440.5Hz" and "440,5") are accepted; anything
// else, an empty text, infinities and NaN are not.
std::optional<double> parse_number(std::string_view text, std::string_view unit = {});

// How a number field shows its value: decimals, then the unit as written after the number (" Hz").
struct NumberStyle {
    int decimals = 2;
    const char* unit = "";
};

// Drop-in for ImGui::DragScalar on a double: drag to change by `speed` per pixel, double-click or
// Ctrl+click to type. The value is clamped to [min, max] and rounded to the shown decimals. Returns true
// when the value changed this frame. The item is the drag field itself (IsItemActive and friends apply).
bool drag_number(const char* label, double& value, float speed, double min, double max, NumberStyle style);

// A text field holding a number (cents, ratios): shows format_number(value, decimals) + unit, and
// returns true when the user typed a valid number (clamped to [min, max]) into `value`.
bool input_number(const char* label, double& value, double min, double max, NumberStyle style);

} // namespace harmel::editor
