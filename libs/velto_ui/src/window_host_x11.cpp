/*
 * Thin Xlib helpers for the window host on X11: trapping protocol errors, checking that a window
 * exists, moving input focus to a window and back, pinning its size through WM hints, and sending
 * synthetic key events. Display and window handles arrive as void* and uintptr_t and are cast to
 * Xlib types here. ErrorTrap installs a counting error handler at the outermost nesting level. It
 * syncs with the server before counting, because X errors arrive asynchronously. window_exists and
 * give_back_focus depend on it.
 */
#include "window_host_x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// dpf-source's pugl headers carry no extern "C" of their own.
extern "C" {
#include <pugl/pugl.h>
}

namespace velto_ui::detail {

namespace {
// This counter only grows; each trap compares it against its own starting value.
int error_count = 0;
// This nesting depth lets only the outermost trap swap the process-wide handler.
int depth = 0;
// Replacing Xlib's default handler keeps errors from terminating the process. Xlib ignores the
// return value.
int count_error(Display*, XErrorEvent*) {
    ++error_count;
    return 0;
}
} // namespace

// start_ snapshots the count, so errors() reports only later errors. An outer trap still sees
// errors counted under a nested one.
ErrorTrap::ErrorTrap(void* display) : display_(display), previous_(nullptr), start_(error_count) {
    if (depth++ == 0) previous_ = reinterpret_cast<void*>(XSetErrorHandler(count_error));
}

ErrorTrap::~ErrorTrap() {
    // Syncing before the handler is restored delivers errors from requests made under the trap to
    // count_error rather than to the previous handler.
    if (display_ != nullptr) XSync(static_cast<Display*>(display_), False);
    if (--depth == 0) XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

int ErrorTrap::errors() {
    // XSync makes the server report errors for every pending request before the difference is
    // taken.
    if (display_ != nullptr) XSync(static_cast<Display*>(display_), False);
    return error_count - start_;
}

// On a destroyed window, XGetWindowAttributes fails with BadWindow. The trap absorbs that error,
// and either the zero status or the counted error gives false.
bool window_exists(void* display, std::uintptr_t window) {
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    const Status ok = XGetWindowAttributes(static_cast<Display*>(display), static_cast<Window>(window), &attributes);
    return ok != 0 && trap.errors() == 0;
}

// Gives the file descriptor of the X connection, or -1 without a display.
int connection_number(void* display) {
    return display != nullptr ? ConnectionNumber(static_cast<Display*>(display)) : -1;
}

std::uintptr_t take_focus(void* native_display, std::uintptr_t window) {
    auto* display = static_cast<Display*>(native_display);
    if (display == nullptr || window == 0) return 0;
    XWindowAttributes attributes{};
    // An unmapped window, or one with an unmapped ancestor, cannot take the focus. Here 0 is
    // returned, as for any untaken focus.
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return 0;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    // If the window already holds the focus, nothing was taken, so a later give_back_focus does
    // nothing.
    if (focused == static_cast<Window>(window)) return 0;
    // Should our window go away while it holds the focus, the host's window gets it back.
    XSetInputFocus(display, static_cast<Window>(window), RevertToParent, CurrentTime);
    XFlush(display);
    // None (0) and PointerRoot (1) are states to restore as well; keep them distinct from "not taken".
    return focused == 0 ? static_cast<std::uintptr_t>(PointerRoot) : static_cast<std::uintptr_t>(focused);
}

// Restores the focus only while our window still holds it, leaving alone a focus the user has
// moved elsewhere. previous 0 means take_focus took nothing.
void give_back_focus(void* native_display, std::uintptr_t window, std::uintptr_t previous) {
    auto* display = static_cast<Display*>(native_display);
    if (display == nullptr || previous == 0) return;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    if (focused != static_cast<Window>(window)) return;
    // A vanished previous window is not refocused. PointerRoot is no window and skips the check.
    if (previous != static_cast<std::uintptr_t>(PointerRoot) && !window_exists(display, previous)) return;
    XSetInputFocus(display, static_cast<Window>(previous), RevertToParent, CurrentTime);
    XFlush(display);
}

void set_fixed_size_hints(void* native_display, std::uintptr_t window, std::uint32_t width, std::uint32_t height) {
    auto* display = static_cast<Display*>(native_display);
    if (display == nullptr || window == 0) return;
    XSizeHints hints{};
    // Equal base, minimum and maximum sizes ask the window manager to keep the window at exactly
    // width by height.
    hints.flags = PBaseSize | PMinSize | PMaxSize;
    hints.base_width = hints.min_width = hints.max_width = static_cast<int>(width);
    hints.base_height = hints.min_height = hints.max_height = static_cast<int>(height);
    XSetWMNormalHints(display, static_cast<Window>(window), &hints);
}

// Builds a KeyPress or KeyRelease from the pugl key and sends it to target. root_hint is ignored;
// the display's default root is used instead.
void forward_key(void* native_display, std::uintptr_t target, std::uintptr_t /*root_hint*/,
                 const ForwardedKey& key) {
    auto* display = static_cast<Display*>(native_display);
    if (display == nullptr || target == 0) return;
    unsigned state = 0;
    // Alt maps to Mod1 and Super to Mod4, the usual X bindings.
    if (key.pugl_mods & PUGL_MOD_SHIFT) state |= ShiftMask;
    if (key.pugl_mods & PUGL_MOD_CTRL) state |= ControlMask;
    if (key.pugl_mods & PUGL_MOD_ALT) state |= Mod1Mask;
    if (key.pugl_mods & PUGL_MOD_SUPER) state |= Mod4Mask;

    XEvent event{};
    XKeyEvent& k = event.xkey;
    k.type = key.press ? KeyPress : KeyRelease;
    k.display = display;
    k.window = static_cast<Window>(target);
    k.root = DefaultRootWindow(display);
    k.subwindow = 0;
    // Seconds become X's millisecond timestamp: 12.3456 s gives 12345.
    k.time = static_cast<Time>(key.time_seconds * 1000.0);
    k.x = static_cast<int>(key.x);
    k.y = static_cast<int>(key.y);
    k.x_root = static_cast<int>(key.x_root);
    k.y_root = static_cast<int>(key.y_root);
    k.state = state;
    k.keycode = key.keycode;
    k.same_screen = True;
    const long mask = key.press ? KeyPressMask : KeyReleaseMask;
    // With propagate True, the event moves up to ancestors when no client selected the mask on
    // target.
    XSendEvent(display, static_cast<Window>(target), True, mask, &event);
    // Flushing sends the event now rather than with the next batch of requests.
    XFlush(display);
}

} // namespace velto_ui::detail
