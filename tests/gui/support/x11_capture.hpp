#pragma once
// What the GUI tests need from the X server: a window of their own to embed an editor in, the pixels
// a window shows (read with XGetImage from the server, so no hook inside the editor is needed), PNG
// screenshots, and synthetic pointer/key input through XTest (xdotool).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gui_test {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
Rgb rgb_hex(std::uint32_t hex);
std::string to_string(Rgb c);
// Largest per-channel difference.
int distance(Rgb a, Rgb b);

struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3
    Rgb at(std::uint32_t x, std::uint32_t y) const;
    // Writes a PNG into the build folder's screenshots/ and returns its path (empty on failure).
    std::string save_png(const std::string& name) const;
    // How many pixels of the rectangle have the colour (within `tolerance`).
    std::size_t count(Rgb colour, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                      int tolerance = 2) const;
};

// A connection of the test's own to the X server named by DISPLAY.
class Display {
public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    bool ok() const { return display_ != nullptr; }
    void* native() const { return display_; }

    // A mapped top-level window standing in for the host's editor frame; it listens to key presses.
    std::uintptr_t create_parent(std::uint32_t width, std::uint32_t height, std::int32_t x = 0, std::int32_t y = 0);
    void destroy(std::uintptr_t window);
    void resize(std::uintptr_t window, std::uint32_t width, std::uint32_t height);
    std::optional<Image> capture(std::uintptr_t window);
    // Size and WM_NAME of a window.
    bool geometry(std::uintptr_t window, std::uint32_t& width, std::uint32_t& height);
    std::string name(std::uintptr_t window);
    // The fixed size a window asks its window manager for (WM_NORMAL_HINTS minimum and maximum); false
    // when it sets none.
    bool size_hints(std::uintptr_t window, std::uint32_t& min_width, std::uint32_t& min_height,
                    std::uint32_t& max_width, std::uint32_t& max_height);
    // The window that has the keyboard focus (0 none, 1 "follows the pointer").
    std::uintptr_t focused_window();
    // Children of a window (the editor's view inside the parent).
    std::vector<std::uintptr_t> children(std::uintptr_t window);
    // Key presses received by `window` so far (as key symbols' names, e.g. "z").
    std::vector<std::string> take_key_presses(std::uintptr_t window);
    void sync();

private:
    void* display_ = nullptr;
};

// Runs xdotool with the arguments (XTest input as from a real mouse and keyboard); true on success.
bool xdotool(const std::string& arguments);
// Moves the pointer to a point of a window and clicks the primary button.
bool click(std::uintptr_t window, int x, int y);

// Calls `pump` until `done` returns true or `seconds` pass; returns `done()`.
bool pump_until(const std::function<void()>& pump, const std::function<bool()>& done, double seconds);

} // namespace gui_test
