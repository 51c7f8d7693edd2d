#pragma once
// Which keys the editor keeps from the host, and what the keyboard shortcuts do in a given state.

#include <cstdint>
#include <optional>

namespace harmel::editor {

enum class KeyCapture : std::uint8_t {
    None,     // every key also goes to the host
    UndoKeys, // only "z" and "Z" stay with the editor, so undo does not reach the host
    All,      // a text field has focus: the editor keeps every key
    ListKeys, // the library list holds the keyboard cursor: its keys (arrows, Return, Escape) and the
              // undo keys stay with the editor, every other key also goes to the host
};

KeyCapture key_capture(bool text_field_focused, bool draft_open, bool has_undo_or_redo,
                       bool list_keyboard = false);
// Whether the editor's window should hold the keyboard focus: its keys must reach it, not the host.
inline bool wants_focus(KeyCapture capture) {
    return capture == KeyCapture::All || capture == KeyCapture::ListKeys;
}
// `key` is a Unicode code point or a window-shell special key, without modifiers.
bool captures_key(KeyCapture capture, std::uint32_t key);

struct ShortcutState {
    bool draft_open = false;
    bool text_field_focused = false;
    bool modal_open = false;
    bool popup_open = false;
    bool library_open = false;
    bool set_view = false;
    bool replacing_occupied_slot = false;
    bool job_running = false;
    bool command_queued = false;
};

struct ShortcutKeys {
    bool command = false; // Ctrl on Linux
    bool shift = false;
    bool z = false; // pressed this frame
    bool y = false;
    bool b = false;
    bool escape = false;
};

struct ShortcutActions {
    int draft_step = 0;  // +1 forward, -1 back in the draft's history
    int set_history = 0; // +1 redo, -1 undo of the last Set edit
    // The library's new open state, when a shortcut changes it (save the preferences then).
    bool library_changed = false;
    bool library_open = false;
    std::optional<bool> search_focus; // the search-focus request's new value, when it changes
};

ShortcutActions shortcuts(const ShortcutState& state, const ShortcutKeys& keys);

} // namespace harmel::editor
