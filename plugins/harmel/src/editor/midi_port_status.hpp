#pragma once
// The line about the standalone window's JACK MIDI port, under the connection details.

#include <string>

#include "editor_theme.hpp"

namespace harmel::editor {

// Draws the host's line below a divider, wrapped at the panel's width; nothing when the line is empty
// (a host without such a port).
void draw_midi_port_status(const std::string& line, const editor_theme::Palette& palette);

} // namespace harmel::editor
