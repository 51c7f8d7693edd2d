#pragma once
// The MIDI tuning output's part of the connection details: mode, device, program, "Send now" and what
// was last sent. The panel reads a view and returns requests; the editor applies them.

#include <optional>
#include <string>

#include "editor_theme.hpp"
#include "harmel_core/midi_tuning_output.hpp"

namespace harmel::editor {

inline constexpr const char* MIDI_OUTPUT_TITLE = "MIDI tuning output";

struct MidiOutputView {
    harmel_core::midi_tuning::Setting setting;
    std::optional<harmel_core::midi_tuning::SentReport> last_sent;
};

struct MidiOutputRequests {
    std::optional<harmel_core::midi_tuning::Setting> setting; // the user changed the setting
    bool send_now = false;
};

// "Nothing sent yet", or what the last message carried, and whether the host has taken it.
std::string last_sent_text(const harmel_core::midi_tuning::SentReport& report);

// Draws the section at the cursor, `width` points wide.
MidiOutputRequests draw_midi_output_panel(const MidiOutputView& view, const editor_theme::Palette& palette,
                                          float width);

} // namespace harmel::editor
