/*
 * Reads pixels back from an X server for GUI tests and drives windows there. Display holds one
 * Xlib connection, opened only when DISPLAY is set and closed on destruction; its methods create,
 * resize, inspect and destroy windows, most calling XSync first so that earlier requests on this
 * connection reach the server before a reply is read. capture turns a window's XImage into packed
 * 8-bit RGB rows, which Image samples by pixel, counts within a tolerance or saves as PNG. xdotool
 * and click send real input through an external command, and pump_until polls a pump and a
 * condition until a deadline.
 */
#include "x11_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <stb/stb_image_write.h>

namespace gui_test {

namespace {
::Display* dpy(void* d) { return static_cast<::Display*>(d); }
} // namespace

// Takes 0xRRGGBB; each cast keeps the low eight bits of its shift, so 0xFFAD5C gives r 0xFF, g
// 0xAD, b 0x5C.
Rgb rgb_hex(std::uint32_t hex) {
    return Rgb{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)};
}

std::string to_string(Rgb c) {
    // Room for '#', six hex digits and the terminator: {255, 173, 92} prints "#FFAD5C".
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

// The largest difference in any one channel, so a tolerance of 24 lets every channel stray by up
// to 24; #FFAD5C against #F0B060 gives max(15, 3, 4) = 15.
int distance(Rgb a, Rgb b) {
    auto d = [](std::uint8_t x, std::uint8_t y) { return x > y ? x - y : y - x; };
    int m = d(a.r, b.r);
    m = std::max(m, d(a.g, b.g));
    return std::max(m, d(a.b, b.b));
}

Rgb Image::at(std::uint32_t x, std::uint32_t y) const {
    // Coordinates outside the image give black instead of reading past the buffer; rows are width
    // * 3 bytes with no padding.
    if (x >= width || y >= height) return {};
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

// Counts the half-open region [x0, x1) by [y0, y1), clipped to the image, so a region reaching
// past an edge counts only the pixels inside.
std::size_t Image::count(Rgb colour, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                         int tolerance) const {
    std::size_t n = 0;
    for (std::uint32_t y = y0; y < y1 && y < height; ++y)
        for (std::uint32_t x = x0; x < x1 && x < width; ++x)
            if (distance(at(x, y), colour) <= tolerance) ++n;
    return n;
}

std::string Image::save_png(const std::string& name) const {
    const std::filesystem::path dir = HARMEL_GUI_SCREENSHOT_DIR;
    std::error_code ec;
    // A failure to create the folder is ignored here; the write below then fails and the empty
    // path is returned.
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / (name + ".png")).string();
    const int ok = stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 3, rgb.data(),
                                  static_cast<int>(width * 3));
    return ok ? path : std::string();
}

Display::Display() {
    // Without DISPLAY the connection stays null.
    if (std::getenv("DISPLAY") == nullptr) return;
    // Xvfb may refuse a connection for a moment while many close; try a few times.
    for (int attempt = 0; attempt < 20 && display_ == nullptr; ++attempt) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

Display::~Display() {
    if (display_ != nullptr) XCloseDisplay(dpy(display_));
}

std::uintptr_t Display::create_parent(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) {
    ::Display* d = dpy(display_);
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, width, height, 0, BlackPixel(d, screen),
                                   BlackPixel(d, screen));
    // Key events are selected so take_key_presses can find KeyPress events queued for this window;
    // XSync makes the window exist on the server before its id is handed on.
    XSelectInput(d, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(d, w);
    XSync(d, False);
    return w;
}

void Display::destroy(std::uintptr_t window) {
    XDestroyWindow(dpy(display_), static_cast<Window>(window));
    XSync(dpy(display_), False);
}

void Display::resize(std::uintptr_t window, std::uint32_t width, std::uint32_t height) {
    XResizeWindow(dpy(display_), static_cast<Window>(window), width, height);
    XSync(dpy(display_), False);
}

std::optional<Image> Display::capture(std::uintptr_t window) {
    ::Display* d = dpy(display_);
    XSync(d, False);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, static_cast<Window>(window), &attributes)) return std::nullopt;
    XImage* image = XGetImage(d, static_cast<Window>(window), 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Image out;
    out.width = static_cast<std::uint32_t>(attributes.width);
    out.height = static_cast<std::uint32_t>(attributes.height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    // Counts the zero bits below the mask's lowest set bit: a red_mask of 0xFF0000 gives 16, so (p
    // & mask) >> 16 is the red byte. The uint8_t cast keeps eight bits per channel.
    auto shift_of = [](unsigned long mask) {
        int s = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask), bs = shift_of(image->blue_mask);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            const std::size_t i = (static_cast<std::size_t>(y) * out.width + x) * 3;
            out.rgb[i] = static_cast<std::uint8_t>((p & image->red_mask) >> rs);
            out.rgb[i + 1] = static_cast<std::uint8_t>((p & image->green_mask) >> gs);
            out.rgb[i + 2] = static_cast<std::uint8_t>((p & image->blue_mask) >> bs);
        }
    }
    // The XImage is freed once its pixels are copied into out.
    XDestroyImage(image);
    return out;
}

bool Display::geometry(std::uintptr_t window, std::uint32_t& width, std::uint32_t& height) {
    XSync(dpy(display_), False);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy(display_), static_cast<Window>(window), &attributes)) return false;
    width = static_cast<std::uint32_t>(attributes.width);
    height = static_cast<std::uint32_t>(attributes.height);
    return true;
}

bool Display::size_hints(std::uintptr_t window, std::uint32_t& min_width, std::uint32_t& min_height,
                         std::uint32_t& max_width, std::uint32_t& max_height) {
    XSync(dpy(display_), False);
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(dpy(display_), static_cast<Window>(window), &hints, &supplied)) return false;
    // Reports nothing unless both a minimum and a maximum size were supplied; a window with only a
    // minimum returns false.
    if ((hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0) return false;
    min_width = static_cast<std::uint32_t>(hints.min_width);
    min_height = static_cast<std::uint32_t>(hints.min_height);
    max_width = static_cast<std::uint32_t>(hints.max_width);
    max_height = static_cast<std::uint32_t>(hints.max_height);
    return true;
}

std::uintptr_t Display::focused_window() {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(dpy(display_), &focused, &revert);
    return static_cast<std::uintptr_t>(focused);
}

std::string Display::name(std::uintptr_t window) {
    char* text = nullptr;
    std::string out;
    // XFetchName allocates the name, freed with XFree; a window without a name gives an empty
    // string.
    if (XFetchName(dpy(display_), static_cast<Window>(window), &text) && text != nullptr) {
        out = text;
        XFree(text);
    }
    return out;
}

std::vector<std::uintptr_t> Display::children(std::uintptr_t window) {
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned n = 0;
    std::vector<std::uintptr_t> out;
    XSync(dpy(display_), False);
    // XQueryTree lists the children in stacking order, bottom first; the list is freed after
    // copying.
    if (XQueryTree(dpy(display_), static_cast<Window>(window), &root, &parent, &list, &n)) {
        for (unsigned i = 0; i < n; ++i) out.push_back(list[i]);
        if (list != nullptr) XFree(list);
    }
    return out;
}

std::vector<std::string> Display::take_key_presses(std::uintptr_t window) {
    ::Display* d = dpy(display_);
    XSync(d, False);
    std::vector<std::string> keys;
    XEvent event;
    // Takes only KeyPress events for this window and leaves other events queued; index 0 gives the
    // unshifted symbol, so Shift+a reads "a", and a symbol without a name reads "?".
    while (XCheckTypedWindowEvent(d, static_cast<Window>(window), KeyPress, &event)) {
        const KeySym sym = XLookupKeysym(&event.xkey, 0);
        const char* name = XKeysymToString(sym);
        keys.emplace_back(name != nullptr ? name : "?");
    }
    return keys;
}

void Display::sync() { XSync(dpy(display_), False); }

bool xdotool(const std::string& arguments) {
    // Output is discarded; true only when the shell command exits with 0, which also needs xdotool
    // to be installed.
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool click(std::uintptr_t window, int x, int y) {
    // --sync waits until the pointer has arrived before clicking; the coordinates are relative to
    // the window.
    return xdotool("mousemove --sync --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                   std::to_string(y) + " click 1");
}

bool pump_until(const std::function<void()>& pump, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Pumps, checks, then sleeps 5 ms, so the condition is tested about every 5 ms.
    while (std::chrono::steady_clock::now() < end) {
        pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more pump and check after the deadline, so a condition met during the last sleep still
    // counts.
    pump();
    return done();
}

} // namespace gui_test
