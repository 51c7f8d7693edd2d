#pragma once
// Texts and geometry the scale panel derives from a prepared scale on every draw: where each note sits
// within the period, the note count with its period, and the keyboard-mapping line.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harmel_core/tuning.hpp"

namespace harmel::editor_model {

struct ScaleShape {
    std::vector<double> positions; // place of each note within one period, in [0, 1); the root first
    double period_ratio = 2.0;
    bool equal = false; // the notes divide the period into equal steps
    // How each degree is written ("5/4", "386.3"), degree 1 first; empty when unknown. A view into the
    // scale the shape was derived from, which outlives the frame.
    std::span<const std::string> labels;

    static ScaleShape from_prepared(const harmel_core::Prepared& prepared);
    // The same, with each note's own notation.
    static ScaleShape from_scale(const harmel_core::ValidatedScale& scale);
    // The ratio note `index` (0 the root) is written as, such as "5/4"; none for cents or the root.
    std::optional<std::string_view> ratio_label(std::size_t index) const;

    // "12 equal steps · 1 octave", "9 notes · ≈1.4983:1 period".
    std::string summary() const;
    // "Period 2:1 · 1200 cents".
    std::string period_detail() const;
};

// `value` with `precision` decimals and no trailing zeros; scientific ("2.5000e-5") for tiny, huge or
// non-finite values.
std::string compact_number(int precision, double value);

// "Octave: +12 keys · root MIDI 60", or "Custom keyboard mapping · root MIDI 60" with a mapping text.
std::string mapping_summary(const harmel_core::Preset& preset, const harmel_core::Prepared& prepared);

inline constexpr std::string_view BUILTIN_PLAYING_IDEA =
    "Seven notes per octave: a heptatonic scale. Count seven consecutive MIDI keys, including black and "
    "white keys, to reach the octave. Try a drone on different degrees; the note you treat as home changes "
    "the character.";

// The playing idea for a scale: the factory hint when there is a non-empty one, else the built-in text
// for an unmapped seven-note octave scale, else an empty text.
std::string playing_idea(const std::optional<std::string>& factory_hint, const harmel_core::Preset& preset,
                         const harmel_core::Prepared& prepared);

// The description to show: the factory record's (when there is one) or the preset's own, empty when it
// only repeats the display name.
std::string shown_description(const std::optional<std::string>& factory_description,
                              const harmel_core::Preset& preset);

} // namespace harmel::editor_model
