#pragma once
// Tuning files for synthesizers that do not speak MTS-ESP: AnaMark .tun files become presets, and any
// scale leaves as a .scl file with its .kbm or as a .tun file.
//
// Harmel plays every scale relative to its mapping's reference note, which the reference-frequency
// parameter pins. A .tun file is absolute, so a preset read from one references MIDI note 69 at the
// file's frequency of note 69: at the parameter's default of 440 Hz the usual file sounds exactly as
// written, and the source mapping's frequency reproduces all 128 notes.

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include <velto_tuning/tun.hpp>

#include "harmel_core/tuning.hpp"

namespace harmel_core::interchange {

inline constexpr std::int32_t TUN_REFERENCE_NOTE = 69;

// The preset of a .tun text: one period with a linear mapping when the notes repeat, else 127 steps
// above note 0. file_name labels errors and names a scale that has no [Info] Name.
std::expected<Preset, std::string> preset_from_tun(std::string_view text, std::string_view file_name);

// The same from a tuning already read (the period search and the scale and mapping texts).
Preset preset_from_tuning(const velto_tuning::tun::Tuning& tuning, std::string_view file_name);

// The 128 frequencies a prepared scale has under its own mapping (its reference note at the mapping's
// reference frequency), which is what a .tun file states.
std::array<double, velto_tuning::tun::NOTE_COUNT> source_frequencies(const Prepared& prepared);

struct ScalaFiles {
    std::string scl;
    std::string kbm;
};

// The preset's own texts; a preset without a mapping gets the default one written out, so that other
// programs tune the scale as Harmel does.
ScalaFiles scala_files(const Preset& preset);

// A .tun text of the scale's 128 notes under its own mapping, named after the preset.
std::string tun_text(const ValidatedScale& scale);

// The mapping that a preset without one prepares with: root on note 60, note 69 at 440 Hz.
std::string default_kbm_text();

} // namespace harmel_core::interchange
