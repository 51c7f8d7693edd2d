/*
 * Translates pugl key codes into the io.KeysDown indices the window host uses, points ImGui's
 * named keys at those indices, and feeds queued pointer, key, text and focus events into ImGuiIO.
 * KeySources keeps per-key times so that a key arriving once through the window and once from the
 * host counts as one press. InputQueue::apply_one_frame drains events in arrival order and stops
 * early wherever the next event would overwrite a button or key change ImGui has not yet seen,
 * leaving the rest queued for the next call.
 */
#include "window_host_input.hpp"

#include <bitset>
#include <cfloat>

#include <imgui.h>
// dpf-source's pugl headers carry no extern "C" of their own.
extern "C" {
#include <pugl/pugl.h>
}

#include "velto_ui/window_host.hpp"

namespace velto_ui {

int keys::index_of(std::uint32_t key) {
    // Lower-case letters share the upper-case slot: 'a' gives 65 ('A'). This matches the 'A'..'Z'
    // entries the key map installs.
    if (key >= 'a' && key <= 'z') return static_cast<int>(key - 'a' + 'A');
    if (key == '\r' || key == '\n') return enter;
    // Any other ASCII code is its own index. Zero skips this test and, matching no case below,
    // ends at -1.
    if (key > 0 && key < 128) return static_cast<int>(key);
    switch (key) {
    case PUGL_KEY_LEFT: return left;
    case PUGL_KEY_RIGHT: return right;
    case PUGL_KEY_UP: return up;
    case PUGL_KEY_DOWN: return down;
    case PUGL_KEY_PAGE_UP: return page_up;
    case PUGL_KEY_PAGE_DOWN: return page_down;
    case PUGL_KEY_HOME: return home;
    case PUGL_KEY_END: return end;
    case PUGL_KEY_INSERT: return insert;
    default: break;
    }
    // F-keys are contiguous in pugl, so F3 gives f1 + 2.
    if (key >= PUGL_KEY_F1 && key <= PUGL_KEY_F12) return f1 + static_cast<int>(key - PUGL_KEY_F1);
    // -1 marks a key with no slot, which KeySources::has_slot rejects.
    return -1;
}

namespace detail {

void install_key_map(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = keys::tab;
    io.KeyMap[ImGuiKey_LeftArrow] = keys::left;
    io.KeyMap[ImGuiKey_RightArrow] = keys::right;
    io.KeyMap[ImGuiKey_UpArrow] = keys::up;
    io.KeyMap[ImGuiKey_DownArrow] = keys::down;
    io.KeyMap[ImGuiKey_PageUp] = keys::page_up;
    io.KeyMap[ImGuiKey_PageDown] = keys::page_down;
    io.KeyMap[ImGuiKey_Home] = keys::home;
    io.KeyMap[ImGuiKey_End] = keys::end;
    io.KeyMap[ImGuiKey_Insert] = keys::insert;
    io.KeyMap[ImGuiKey_Delete] = keys::delete_key;
    io.KeyMap[ImGuiKey_Backspace] = keys::backspace;
    io.KeyMap[ImGuiKey_Space] = keys::space;
    io.KeyMap[ImGuiKey_Enter] = keys::enter;
    io.KeyMap[ImGuiKey_Escape] = keys::escape;
    // Keypad Enter shares the Enter index, so both keys act alike in ImGui.
    io.KeyMap[ImGuiKey_KeyPadEnter] = keys::enter;
    // The shortcut letters point at their upper-case ASCII indices, which index_of yields for
    // either case.
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
}

// Drops a window press that follows a host press of the same key within SAME_KEY_SECONDS. With a
// host press at 10.00, a window press at 10.15 gives false, and one at 10.25 gives true. Indices
// without a slot always pass.
bool KeySources::window_key(int index, bool press, double now) {
    if (!has_slot(index)) return true;
    const auto i = static_cast<std::size_t>(index);
    // A stored time of 0 means the host never pressed this key.
    if (press && host_pressed_at_[i] > 0 && now - host_pressed_at_[i] < SAME_KEY_SECONDS) return false;
    if (!press && !window_down_[i]) return false; // the release of a press dropped above
    // Releases clear the flag too, so host_press refuses only while the window really holds the
    // key.
    window_down_[i] = press;
    if (press) window_pressed_at_[i] = now;
    return true;
}

// Refuses while the window holds the key or pressed it less than SAME_KEY_SECONDS ago. Otherwise
// it records the time that window_key checks.
bool KeySources::host_press(int index, double now) {
    if (!has_slot(index)) return true;
    const auto i = static_cast<std::size_t>(index);
    if (window_down_[i] || (window_pressed_at_[i] > 0 && now - window_pressed_at_[i] < SAME_KEY_SECONDS)) return false;
    host_pressed_at_[i] = now;
    return true;
}

// Chooses 1 to 4 bytes by range. U+00E9 gives 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9.
// Values from 0x110000 up yield an empty string.
std::string utf8(std::uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::size_t InputQueue::apply_one_frame(ImGuiIO& io) {
    constexpr std::size_t key_count = sizeof(io.KeysDown) / sizeof(io.KeysDown[0]);
    // Only indices 0..4 ever get set; see the range check on buttons.
    std::bitset<8> buttons_changed;
    std::bitset<key_count> keys_changed;
    // Set by the first text event, after which any key change waits for the next frame.
    bool text_seen = false;
    std::size_t applied = 0;
    while (!events_.empty()) {
        const InputEvent& e = events_.front();
        switch (e.kind) {
        case InputEvent::Kind::pointer_move:
            // A move after a button change waits too: the click lands where it was made.
            if (buttons_changed.any()) return applied;
            io.MousePos = ImVec2(e.x, e.y);
            break;
        case InputEvent::Kind::pointer_leave:
            // Leaving after a button change waits as well, for the same reason as a move. -FLT_MAX
            // is ImGui's position for "no mouse".
            if (buttons_changed.any()) return applied;
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            break;
        case InputEvent::Kind::button:
            // Out-of-range buttons fall to the pop below, so they are consumed without effect.
            if (e.index < 0 || e.index >= 5) break;
            // A queued press and release of button 0 splits across frames: the press applies now
            // and the release stays at the front.
            if (buttons_changed.test(static_cast<std::size_t>(e.index))) return applied;
            buttons_changed.set(static_cast<std::size_t>(e.index));
            io.MouseDown[e.index] = e.down;
            break;
        case InputEvent::Kind::wheel:
            // Wheel deltas add up within a frame and never end it.
            io.MouseWheelH += e.x;
            io.MouseWheel += e.y;
            break;
        case InputEvent::Kind::key: {
            // Modifiers changing after a key changed wait: Ctrl+B released as Ctrl first, then B,
            // must still show B pressed with Ctrl.
            const bool modifiers_change =
                e.ctrl != io.KeyCtrl || e.shift != io.KeyShift || e.alt != io.KeyAlt || e.super != io.KeySuper;
            if (modifiers_change && keys_changed.any()) return applied;
            // An index outside KeysDown, such as a modifier-only event, skips the slot bookkeeping
            // but still updates the modifier state below.
            if (e.index >= 0 && static_cast<std::size_t>(e.index) < key_count) {
                const auto k = static_cast<std::size_t>(e.index);
                if (keys_changed.test(k)) return applied;
                // Text typed after a key change belongs to that key: keep their order per frame.
                if (text_seen) return applied;
                keys_changed.set(k);
                io.KeysDown[k] = e.down;
            }
            // Every key event carries the full modifier state, so it replaces the flags outright.
            io.KeyCtrl = e.ctrl;
            io.KeyShift = e.shift;
            io.KeyAlt = e.alt;
            io.KeySuper = e.super;
            break;
        }
        case InputEvent::Kind::text:
            text_seen = true;
            // Several text events may land in one frame; ImGui appends them in order.
            io.AddInputCharactersUTF8(e.text.c_str());
            break;
        case InputEvent::Kind::focus:
            // Focus changes pass straight through and never end a frame.
            io.AddFocusEvent(e.down);
            break;
        }
        // Popping only here keeps an event that caused an early return at the front for the next
        // call.
        events_.pop_front();
        ++applied;
    }
    return applied;
}

} // namespace detail
} // namespace velto_ui
