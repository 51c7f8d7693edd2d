#pragma once
// The names a host's piano roll shows for the keys of the active scale: the degree the key plays,
// counted from 1 at the root, and its interval from the root as the scale file writes it, for example
// "3 · 5/4" or "2 · 100.0¢". Keys that the mapping leaves unmapped get no name.

#include "harmel_core/tuning.hpp"
#include "velto_plugin/framework/plugin.hpp"

#include <array>
#include <string>
#include <vector>
#include <velto_tuning/degrees.hpp>

namespace harmel {

// "5/4" for a ratio; one decimal and "¢" for cents ("386.3¢"), whatever the locale.
std::string interval_text(const velto_tuning::WrittenInterval& interval);

// One name per mapped key, in key order; none when the scale cannot be read.
std::vector<velto_plugin::framework::NoteName> scale_note_names(const harmel_core::ValidatedScale& scale);

} // namespace harmel
