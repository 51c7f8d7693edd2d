#include "editor/input_rules.hpp"

namespace harmel::editor {

namespace {
// Keys as the window shell names them: control codes, and the private-use codes of the arrows.
constexpr std::uint32_t KEY_RETURN = 0x0D;
constexpr std::uint32_t KEY_ESCAPE = 0x1B;
constexpr std::uint32_t KEY_LEFT = 0xE00C, KEY_DOWN = 0xE00F; // left, up, right, down in a row

bool undo_key(std::uint32_t key) {
    return key == 'z' || key == 'Z';
}
} // namespace

KeyCapture key_capture(bool text_field_focused, bool draft_open, bool has_undo_or_redo, bool list_keyboard) {
    if (text_field_focused) return KeyCapture::All;
    if (list_keyboard) return KeyCapture::ListKeys;
    if (draft_open || has_undo_or_redo) return KeyCapture::UndoKeys;
    return KeyCapture::None;
}

bool captures_key(KeyCapture capture, std::uint32_t key) {
    switch (capture) {
    case KeyCapture::All:
        return true;
    case KeyCapture::UndoKeys:
        return undo_key(key);
    case KeyCapture::ListKeys:
        return undo_key(key) || key == KEY_RETURN || key == KEY_ESCAPE ||
               (key >= KEY_LEFT && key <= KEY_DOWN);
    case KeyCapture::None:
        return false;
    }
    return false;
}

ShortcutActions shortcuts(const ShortcutState& s, const ShortcutKeys& k) {
    ShortcutActions a;
    const bool redo_chord = k.command && ((k.shift && k.z) || k.y);
    const bool undo_chord = k.command && !k.shift && k.z;

    if (s.draft_open && !s.text_field_focused) {
        if (k.command && k.shift && k.z) {
            a.draft_step = 1;
        } else if (undo_chord) {
            a.draft_step = -1;
        }
    }
    // Escape in a text field (the library's search) only ends the typing.
    if (k.escape && s.library_open && !s.modal_open && !s.draft_open && !s.replacing_occupied_slot &&
        !s.popup_open && !s.text_field_focused) {
        a.library_changed = true;
        a.library_open = false;
        a.search_focus = false;
    }
    if (k.command && k.b && !s.modal_open && !s.draft_open && !a.library_changed) {
        a.library_changed = true;
        a.library_open = !s.library_open;
        // Opening the list (not the Set view) puts the cursor in the search field.
        if (!a.library_open) {
            a.search_focus = false;
        } else if (!s.set_view) {
            a.search_focus = true;
        }
    }
    const bool history_allowed = !s.job_running && !s.command_queued && !s.draft_open && !s.modal_open &&
                                 !s.text_field_focused && !s.popup_open;
    if (history_allowed) {
        if (redo_chord) {
            a.set_history = 1;
        } else if (undo_chord) {
            a.set_history = -1;
        }
    }
    return a;
}

} // namespace harmel::editor
