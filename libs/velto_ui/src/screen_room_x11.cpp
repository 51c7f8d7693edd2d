// The room for a window on the default X display: Xlib stays in this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "velto_ui/scale.hpp"

namespace velto_ui::scale {

namespace {
// A window manager's title bar and borders around the window's own pixels.
constexpr std::uint32_t FRAME_WIDTH = 16;
constexpr std::uint32_t FRAME_HEIGHT = 40;

// One long of a root window property, or -1.
long root_cardinal(::Display* display, const char* name, unsigned long index) {
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0) return -1;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && index < count) {
        value = reinterpret_cast<long*>(data)[index];
    }
    if (data != nullptr) XFree(data);
    return value;
}
} // namespace

std::optional<ScreenRoom> screen_room() {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const int screen = DefaultScreen(display);
    long width = DisplayWidth(display, screen);
    long height = DisplayHeight(display, screen);
    // _NET_WORKAREA holds x, y, width and height for each desktop; the current one counts.
    const long desktop = std::max(root_cardinal(display, "_NET_CURRENT_DESKTOP", 0), 0L);
    const long area_width =
        root_cardinal(display, "_NET_WORKAREA", static_cast<unsigned long>(desktop) * 4 + 2);
    const long area_height =
        root_cardinal(display, "_NET_WORKAREA", static_cast<unsigned long>(desktop) * 4 + 3);
    if (area_width > 0 && area_height > 0) {
        width = std::min(width, area_width);
        height = std::min(height, area_height);
    }
    XCloseDisplay(display);
    return ScreenRoom{static_cast<std::uint32_t>(std::max(width - static_cast<long>(FRAME_WIDTH), 0L)),
                      static_cast<std::uint32_t>(std::max(height - static_cast<long>(FRAME_HEIGHT), 0L))};
}

} // namespace velto_ui::scale
