#pragma once
// How one note of a scale is written. A Scala file gives each note either as a ratio ("5/4", "2") or
// as cents ("386.314"); for just intonation the ratio is the note, so the line is kept exactly as
// written, and what is shown for a note follows its own notation: "5/4" for a ratio, "386.3" for cents.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harmel_core {

// A ratio term of more digits could overflow the Scala reader's 64-bit integers.
inline constexpr std::size_t MAX_RATIO_DIGITS = 18;

struct NoteText {
    std::string line;           // the Scala tone line, comment included; empty when the note has none
    double cents = 0.0;         // the interval the line stands for, as the Scala reader computes it
    std::int64_t numerator = 0; // a ratio's terms; both 0 for a note written in cents
    std::int64_t denominator = 0;

    bool is_ratio() const { return numerator > 0 && denominator > 0; }
    bool operator==(const NoteText&) const = default;
};

// Reads one Scala tone line; none when the reader refuses it (an empty or zero ratio).
std::optional<NoteText> read_note_line(std::string_view line);

// Reads what a user typed into a note or period field: a ratio ("9/8", "3/1", "2") or cents, a number
// with a decimal point or comma ("386.3", "386,3"), optionally followed by the field's `unit`. The
// result's line is what a Scala file will hold: the ratio as typed without blanks, or the cents with a
// decimal point.
std::expected<NoteText, std::string> parse_typed_note(std::string_view typed, std::string_view unit = {});

// "5/4" (always numerator and denominator: "2/1"), or cents with one decimal: "386.3".
std::string note_label(const NoteText& note);
std::string cents_label(double cents);

// The label of every degree of a Scala text, degree 1 first (the period last); empty when the text
// does not read.
std::vector<std::string> scale_note_labels(std::string_view scl_text);

// The name of an equal division in the factory's style: "19 EDO" for an octave, "13 ED3" for another
// whole-number period, "7 steps · 5:4 period" for a simple ratio, else "7 steps · 1000-cent period".
std::string equal_division_name(std::size_t count, double period_cents);

} // namespace harmel_core
