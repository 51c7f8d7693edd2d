#pragma once
// The plug-in's check of a decoded state document before any of it is applied: the project field
// must decode, then each parameter must be present with its type and in its range.

#include "velto_plugin/framework/state.hpp"

#include <expected>
#include <string>

namespace harmel {

// The state field that carries the project document.
inline constexpr const char* PROJECT_FIELD = "harmel-project-v1";
// The MIDI tuning output setting; written only when it differs from the default (off), so a state
// saved without it stays as it was, and a state without it loads with the output off.
inline constexpr const char* MIDI_OUTPUT_FIELD = "harmel-midi-output-v1";

// The first problem found, with the text the host's log shows, or success.
std::expected<void, std::string> validate_state_document(const velto_plugin::framework::StateDocument& document);

} // namespace harmel
