#pragma once
// The few raw X11 calls the window host needs beyond pugl, kept apart so Xlib's macros (None, Bool,
// Status...) stay out of the C++ code.

#include <cstdint>

namespace velto_ui::detail {

struct ForwardedKey {
    bool press = true;
    std::uint32_t keycode = 0;
    std::uint32_t pugl_mods = 0;
    double time_seconds = 0;
    double x = 0, y = 0, x_root = 0, y_root = 0;
};

// While alive, X errors of any connection are counted instead of ending the process (Xlib's default
// handler calls exit()). Hosts may destroy their window, and with it ours, before closing the editor.
class ErrorTrap {
public:
    explicit ErrorTrap(void* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Errors seen since the trap was set (after syncing with the server).
    int errors();

private:
    void* display_;
    void* previous_;
    int start_;
};

// True when the window exists on the display's server.
bool window_exists(void* display, std::uintptr_t window);

// The file descriptor of the X connection, or -1.
int connection_number(void* display);

// Gives the keyboard focus to `window` (when it is viewable) and returns the window that had it before
// (0 when nothing was taken).
std::uintptr_t take_focus(void* display, std::uintptr_t window);
// Puts the focus back on `previous` if `window` still has it (the user may have moved it since).
void give_back_focus(void* display, std::uintptr_t window, std::uintptr_t previous);

// Fixes the window's WM_NORMAL_HINTS at this size. pugl writes its hints from the size the X server last
// confirmed, which lags behind a resize just asked for.
void set_fixed_size_hints(void* display, std::uintptr_t window, std::uint32_t width, std::uint32_t height);

// Sends a key event to `target` (the host's parent window) as if the user had typed there.
void forward_key(void* display, std::uintptr_t target, std::uintptr_t root_hint, const ForwardedKey& key);

} // namespace velto_ui::detail
