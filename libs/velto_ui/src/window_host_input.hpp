#pragma once
// Input of the window host, queued between frames and handed to ImGui a frame at a time.
// ImGui 1.86 reads input as state (io.MouseDown[], io.KeysDown[]), so a press and a release that
// arrive between two frames (a fast click, xdotool) would cancel out. The queue stops at the second
// change of the same button or key and keeps the rest for the next frame.

#include <array>
#include <cstdint>
#include <deque>
#include <string>

struct ImGuiIO;

namespace velto_ui::detail {

struct InputEvent {
    enum class Kind { pointer_move, pointer_leave, button, wheel, key, text, focus };
    Kind kind = Kind::pointer_move;
    float x = 0, y = 0;      // pointer position in points, or wheel dx/dy
    int index = 0;           // button (0 primary, 1 secondary, 2 middle) or io.KeysDown index
    bool down = false;       // button/key pressed, or focus gained
    bool ctrl = false, shift = false, alt = false, super = false;
    std::string text;        // UTF-8 text input
};

class InputQueue {
public:
    void push(InputEvent event) { events_.push_back(std::move(event)); }
    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }
    // Applies queued events to `io` up to the first one that would change a button or key a second
    // time in this frame; returns how many were applied.
    std::size_t apply_one_frame(ImGuiIO& io);
    void clear() { events_.clear(); }

private:
    std::deque<InputEvent> events_;
};

// Where each key press came from: the X server (the window had the focus) or the host (VST3 onKeyDown).
// A host may hand over keys the window got as well, or pass keys to the window that it handed over
// already; within a short time the second arrival of the same key is the same press.
class KeySources {
public:
    // A press or release through the window; false when it is the second arrival of a host's press.
    bool window_key(int index, bool press, double now);
    // A press handed over by the host; false when the window had it already.
    bool host_press(int index, double now);
    // Releases of keys held while the window loses the focus never arrive.
    void focus_lost() { window_down_.fill(false); }
    // Keys with a slot; others (modifiers) carry only state and need no bookkeeping.
    static bool has_slot(int index) { return index >= 0 && static_cast<std::size_t>(index) < SLOTS; }

private:
    static constexpr std::size_t SLOTS = 512; // io.KeysDown
    static constexpr double SAME_KEY_SECONDS = 0.2; // long enough for a busy host, short enough for a new press
    std::array<bool, SLOTS> window_down_{};
    std::array<double, SLOTS> window_pressed_at_{};
    std::array<double, SLOTS> host_pressed_at_{};
};

// UTF-8 of a Unicode code point (empty for values beyond Unicode).
std::string utf8(std::uint32_t code_point);

// Fills io.KeyMap so that the ImGuiKey_* names point at the window host's key indices.
void install_key_map(ImGuiIO& io);

} // namespace velto_ui::detail
