#pragma once
// Input of the window host, queued between frames and handed to ImGui a frame at a time.
// ImGui 1.86 reads input as state (io.MouseDown[], io.KeysDown[]), so a press and a release that
// arrive between two frames (a fast click, xdotool) would cancel out. The queue stops at the second
// change of the same button or key and keeps the rest for the next frame.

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

// Fills io.KeyMap so that the ImGuiKey_* names point at the window host's key indices.
void install_key_map(ImGuiIO& io);

} // namespace velto_ui::detail
