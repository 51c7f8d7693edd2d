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

// printf's "%.*g" with a decimal point: `significant` digits, trailing zeros dropped, an exponent only for
// very large or small values: format_general(1200.0, 6) == "1200", format_general(1e-7, 6) == "1e-07".
std::string format_general(double value, int significant);

// printf's "%.*e" with a decimal point: format_scientific(1234567.0, 4) == "1.2346e+06".
std::string format_scientific(double value, int decimals);

// How a number field shows its value: decimals (significant digits in the general form), then the unit
// as written after the number (" Hz").
struct NumberStyle {
    int decimals = 2;
    const char* unit = "";
    bool general = false; // format_general rather than fixed decimals
};

// The text a field shows for a value, unit included.
std::string field_text(double value, const NumberStyle& style);

// What a number field did this frame.
struct NumberEdit {
    bool began = false;   // a drag started: the start of one host gesture
    bool changed = false; // `value` holds a new value: a drag step, or a typed value as its typing ended
    bool typed = false;   // the change is a typed value, a complete edit on its own
    bool text_entered = false; // a field with its own text: typing ended with new text in `FieldText::typed`
    explicit operator bool() const { return changed; }
};

// A number field that shows a text of its own rather than its value (a note written as "5/4"), and hands
// what the user typed back as text: the caller reads it, and may refuse it with a message. Dragging still
// changes the value.
struct FieldText {
    std::string_view shown; // shown in the field and offered for typing
    std::string* typed;     // the text being typed; the caller keeps it between frames
};

// Drop-in for ImGui::DragScalar on a double: drag to change by `speed` per pixel, double-click or
// Ctrl+click to type. The value is clamped to [min, max] (infinite bounds: unbounded) and rounded to the
// shown decimals. A typed value arrives once, when the typing ends by Return, keypad Enter, Tab or a
// click elsewhere, never digit by digit, and not at all on Escape. The item is the drag field itself
// (IsItemActive and friends apply).
NumberEdit drag_number(const char* label, double& value, float speed, double min, double max,
                       NumberStyle style, const FieldText* text = nullptr);

// Whether a number field is open for typing: its Escape cancels the typing and nothing else.
bool number_typing_active();
// Whether any text or number field is open for typing.
bool field_typing_active();

} // namespace harmel::editor
