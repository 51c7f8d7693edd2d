#pragma once
// The 128 notes of a prepared tuning as a table for people: MIDI note and name, frequency, cents from
// 12-EDO at the same reference (the mapping's reference note at 440 Hz), and the scale degree it plays.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velto_tuning/prepare.hpp"

namespace harmel_cli {

using NoteDegrees = std::array<std::int32_t, velto_tuning::NOTE_COUNT>;

// The scale degree (0 = the root) each MIDI note plays, read from the same texts as the preparation.
std::expected<NoteDegrees, std::string> note_degrees(std::string_view scl_text, std::optional<std::string_view> kbm_text);

// Cents of `frequency` above 12-EDO with `reference_note` at 440 Hz.
double cents_from_twelve_edo(double frequency, std::int32_t note, std::int32_t reference_note);

// "C4" for 60, "A4" for 69, "C-1" for 0.
std::string note_name(std::int32_t note);

// A summary line, a header and one row per note; the root and the reference note are marked.
std::string prepared_table(const velto_tuning::Prepared& prepared, const NoteDegrees& degrees);

} // namespace harmel_cli
