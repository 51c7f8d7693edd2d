#pragma once
// Undo and redo buttons for the top bars of the scale panel and the scale editor.

#include <optional>
#include <string>

#include <imgui.h>

#include "editor_theme.hpp"

namespace harmel::editor {

enum HistoryClick : int { HISTORY_UNDO = 0, HISTORY_REDO = 1, HISTORY_NONE = 2 };

// "Undo" or "Undo · <label>" (index 0), "Redo" or "Redo · <label>" (index 1).
std::string history_tooltip(int index, const std::optional<std::string>& label);
// A button senses clicks only when the caller enables the controls and its step exists.
inline bool history_button_enabled(bool enabled, const std::optional<std::string>& label) {
    return enabled && label.has_value();
}

// Takes a 48 x 28 point area at the layout cursor and draws both buttons; returns which was clicked.
int draw_history_controls(const editor_theme::Palette& palette, const std::optional<std::string>& undo_label,
                          const std::optional<std::string>& redo_label, bool enabled);

} // namespace harmel::editor
