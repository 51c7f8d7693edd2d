#pragma once
// The contract between the window host (pugl window, OpenGL, one Dear ImGui context per window,
// input translation, frame pacing) and what is drawn in it. The host calls these on its GUI thread,
// always with the client's own ImGui context current.

#include <cstdint>

struct ImGuiContext;

namespace velto_ui {

struct FrameInfo {
    float width_px = 0;     // framebuffer size in physical pixels
    float height_px = 0;
    double time_seconds = 0; // monotonic time of this frame
};

class FrameClient {
public:
    virtual ~FrameClient() = default;
    // Once, after the ImGui context and the OpenGL context exist and before the first frame: install
    // fonts (the host builds the font atlas texture afterwards) and the initial style.
    virtual void setup(ImGuiContext& context) = 0;
    // Every frame, between ImGui::NewFrame() and ImGui::Render(). Draws the whole interface.
    virtual void frame(const FrameInfo& info) = 0;
    // The zoom factor (interface scale) the window should have now; the host multiplies the logical
    // size by it to get pixels and sets the ImGui display scale. Read once per frame.
    virtual float zoom() const = 0;
    // Logical (unscaled) window size in points, e.g. 420 x 350.
    virtual void logical_size(float& width, float& height) const = 0;
    // True when the client wants keys while a text field has focus, so the host passes them to ImGui
    // instead of letting the parent window see them.
    virtual bool wants_keyboard() const { return false; }
    // Whether a key press stays with the editor (true) or is also passed on to the host's window
    // (false). ImGui sees every key either way. `key` is the key without modifiers as a Unicode code
    // point ('z' for both z and Z) or a pugl special key (PuglKey, 0xE000 and up).
    virtual bool captures_key(std::uint32_t /*key*/) const { return wants_keyboard(); }
    // Called when fonts must be rebuilt (after a zoom change); returns true when the atlas changed.
    virtual bool rebuild_fonts_if_needed(ImGuiContext& /*context*/) { return false; }
};

} // namespace velto_ui
