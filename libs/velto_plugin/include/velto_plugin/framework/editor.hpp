#pragma once
// The boundary between the wrapper layer (CLAP gui extension, VST3 plug view) and a plug-in's editor.
// The adapters own the host-facing protocol; the editor owns its window and drawing.
// All calls here happen on the host's main (UI) thread unless stated otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velto_plugin::framework {

// What the editor may ask of the host while a parameter is being edited from the editor.
// Parameter indices are those of the plug-in's ordered parameter set.
class HostContext {
public:
    virtual ~HostContext() = default;
    // [ui thread] Opens an edit (gesture) of the parameter.
    virtual void begin_set_parameter(std::uint32_t index) = 0;
    // [ui thread] Sets the parameter's normalised value (0..1) inside or outside an open edit.
    virtual void set_parameter_normalized(std::uint32_t index, double normalized) = 0;
    // [ui thread] Ends the edit of the parameter.
    virtual void end_set_parameter(std::uint32_t index) = 0;
    // [ui thread] Asks the host for a main-thread callback (used to flush parameter changes).
    virtual void request_callback() = 0;
    // [ui thread] Asks the host to resize the editor window to the given size in physical pixels;
    // returns false when the host refuses.
    virtual bool request_resize(std::uint32_t width, std::uint32_t height) = 0;
    // [ui thread] Tells the host that the plug-in's state changed in a way parameter edits do not show,
    // so the project needs saving.
    virtual void mark_dirty() {}
    // [ui thread] One line about a MIDI port through which the host carries the plug-in's MIDI output
    // (a standalone host's JACK port): where it is connected or why it is unavailable. Empty when the
    // host has no such port.
    virtual std::string midi_port_status() { return {}; }
};

// A key the host hands to the editor itself (VST3 onKeyDown/onKeyUp), for hosts that keep the X keyboard
// focus on their own window.
struct HostKey {
    // Keys without a character, numbered as the window shell numbers them.
    enum Special : std::uint32_t {
        f1 = 0xE000, // f1 + n for F(n + 1), up to F12
        left = 0xE00C, up, right, down, page_up, page_down, home, end, insert,
        shift = 0xE015, ctrl = 0xE017, alt = 0xE019,
    };
    bool press = true;
    // The key without modifiers: a Unicode code point (lower case for letters; 8 backspace, 9 tab,
    // 13 return, 27 escape, 127 delete) or a Special; 0 when it has no meaning for the editor.
    std::uint32_t key = 0;
    // The character the key types, 0 when none.
    std::uint32_t character = 0;
    bool shift_down = false, ctrl_down = false, alt_down = false;
};

// One open editor window, embedded in a host window.
class Editor {
public:
    virtual ~Editor() = default;
    // [main] Embeds the editor in the host's X11 window; false when the window cannot be made.
    virtual bool attach(std::uintptr_t parent_x11_window) = 0;
    // [main] Current size in physical pixels.
    virtual void size(std::uint32_t& width, std::uint32_t& height) const = 0;
    // [main] The size the editor asks for (its interface scale); differs from size() while a resize is
    // pending or after the host refused it. What a host's size check should be answered with.
    virtual void wanted_size(std::uint32_t& width, std::uint32_t& height) const { size(width, height); }
    // [main] The host resized the window (physical pixels); false when the size is refused.
    virtual bool set_size(std::uint32_t width, std::uint32_t height) = 0;
    // [main] The host's content scale (1.0 = 96 dpi); false when ignored.
    virtual bool set_host_scale(double scale) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // [main] Handles pending window events and draws a frame when one is due. Called from the host's
    // timer (CLAP timer-support, VST3 run loop timer) and when the X connection's descriptor is readable.
    virtual void idle() = 0;
    // [main] The X connection's file descriptor for a host run loop, or -1.
    virtual int connection_fd() const = 0;
    // [main] A key from the host; true when the editor keeps it, false when the host should handle it.
    virtual bool key(const HostKey& /*key*/) { return false; }
    // [main] Milliseconds between idle() calls that the editor wants from the host's timer.
    virtual std::uint32_t timer_interval_ms() const { return 16; }
};

} // namespace velto_plugin::framework
