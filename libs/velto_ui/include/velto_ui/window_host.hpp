#pragma once
// A pugl window with an OpenGL context and its own Dear ImGui context, drawing one FrameClient.
// Either embedded in a host's X11 window (plug-in editors) or top-level (standalone, tests).
// Everything here runs on the thread that created the host (the GUI thread); nothing is thread-safe.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "velto_plugin/framework/editor.hpp"
#include "velto_ui/frame_client.hpp"

namespace velto_ui {

// Where ImGui's io.KeysDown[] holds each key, as filled by the window host. Letters and digits sit at
// their upper-case ASCII code ('A'..'Z', '0'..'9'), other printable keys at their ASCII code, and
// keys without a character from `special_base` on. The ImGuiKey_* map (io.KeyMap) points here too,
// so ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z)) and ImGui::IsKeyPressed('B') both work.
namespace keys {
inline constexpr int tab = 9;
inline constexpr int backspace = 8;
inline constexpr int enter = 13;
inline constexpr int escape = 27;
inline constexpr int space = 32;
inline constexpr int delete_key = 127;
inline constexpr int special_base = 256;
inline constexpr int left = special_base + 0;
inline constexpr int right = special_base + 1;
inline constexpr int up = special_base + 2;
inline constexpr int down = special_base + 3;
inline constexpr int page_up = special_base + 4;
inline constexpr int page_down = special_base + 5;
inline constexpr int home = special_base + 6;
inline constexpr int end = special_base + 7;
inline constexpr int insert = special_base + 8;
inline constexpr int f1 = special_base + 16; // f1..f12 follow in order

// io.KeysDown index of a key given as a Unicode code point or a pugl special key (PuglKey), or -1
// when the key has no slot (modifiers are reported through io.KeyCtrl etc. instead).
int index_of(std::uint32_t pugl_key);
} // namespace keys

struct WindowOptions {
    // X11 window to embed into; 0 makes a top-level window.
    std::uintptr_t parent = 0;
    std::string title = "Velto Harmel";
    // Asked before the window changes its own size because the client's zoom changed (physical
    // pixels); returning false keeps the current size. Unset: resize freely (top-level windows).
    std::function<bool(std::uint32_t width, std::uint32_t height)> request_resize;
    // Minimum time between two frames drawn without input; never more than 33 ms, so animations stay smooth.
    double frame_interval_seconds = 0.033;
};

class WindowHost {
public:
    // Creates the window, the OpenGL context and the ImGui context, and calls client.setup().
    // The client must outlive the host. Errors are readable texts (no display, no OpenGL context).
    static std::expected<std::unique_ptr<WindowHost>, std::string> open(FrameClient& client,
                                                                        WindowOptions options);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Handles pending window events and draws a frame when one is due (input arrived, or the frame
    // interval has passed). Never blocks.
    void idle();
    // Waits up to `timeout_seconds` for window events, then behaves as idle(). For simple loops.
    void wait_and_idle(double timeout_seconds);
    // Draws a frame now (on the next idle when the window is not yet visible).
    void request_frame();
    // A key the host hands over itself instead of through the X server. Applied to the client once, also
    // when the same key arrives through the window too. Returns whether the client keeps the key.
    bool host_key(const velto_plugin::framework::HostKey& key);

    void show();
    void hide();
    bool visible() const;
    // True once the user asked to close a top-level window.
    bool close_requested() const;

    // Current window size in physical pixels (the size last given to the window, before the X server
    // confirms it).
    void size(std::uint32_t& width, std::uint32_t& height) const;
    // The size the client wants now: logical size x zoom, rounded, in physical pixels.
    void desired_size(std::uint32_t& width, std::uint32_t& height) const;
    // Resizes the window (physical pixels).
    bool set_size(std::uint32_t width, std::uint32_t height);

    // The X11 window id of the view and the X connection's file descriptor.
    std::uintptr_t native_window() const;
    int connection_fd() const;

    // Frames built so far and the monotonic time of the first one (0 before it).
    std::uint64_t frames_drawn() const;
    // Frames rendered and swapped to the screen; a frame whose drawing equals the one on screen is not.
    std::uint64_t frames_presented() const;
    double first_frame_time() const;

    struct Impl;

private:
    explicit WindowHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Seconds on the monotonic clock used for frame times (same base as FrameInfo::time_seconds).
double monotonic_seconds();

} // namespace velto_ui
