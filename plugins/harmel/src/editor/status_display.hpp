#pragma once
// Texts and colours of the MTS-ESP connection status shown in the footer.

#include <cstdint>
#include <string>

#include <imgui.h>

#include "editor_model.hpp"
#include "editor_theme.hpp"

namespace harmel::editor {

inline constexpr const char* BLOCKED_TOOLTIP =
    "Harmel is not sending tuning. MTS reports another master, or a connection left behind after a crash. "
    "Click for recovery options.";

// The footer label: "Disabled", "2 clients", "Tuning blocked", "Unavailable", "MTS error".
std::string status_label(editor_model::StatusPair status);
// The description used in the tooltip ("Master active", ...), for codes other than 2.
const char* status_description(std::uint8_t code);
std::string status_tooltip(editor_model::StatusPair status);
ImU32 status_colour(std::uint8_t code, const editor_theme::Palette& palette);
// Every status opens the connection details, where the tuning outputs are set; the blocked one also
// explains itself there.
inline bool status_clickable(std::uint8_t /*code*/) { return true; }

} // namespace harmel::editor
