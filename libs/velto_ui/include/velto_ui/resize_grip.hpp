#pragma once
// The resize grip: dragging the bottom-right corner zooms the whole window through the interface-scale
// steps; the logical size stays the same.

#include <optional>

#include <imgui.h>

#include "velto_ui/layout.hpp"

namespace velto_ui::resize_grip {

inline constexpr float GRIP_SIZE = 22.0f;
// How far the raw scale must move from the candidate before the candidate changes, so that it does not
// flicker between neighbouring steps.
inline constexpr float SNAP_MARGIN = 0.145f;

// Kept in the grip's per-widget memory while a drag is under way.
struct Drag {
    ImVec2 start_pointer; // physical pixels (points x zoom)
    float base_width = 0; // logical window size the drag was started for
    float base_height = 0;
    float start_scale = 1;
    float candidate = 1; // the snapped scale that would be applied on release
};

// --- The arithmetic, free of the toolkit ---

Drag begin_drag(ImVec2 pointer_points, float zoom, float base_width, float base_height, float scale);
// False when the drag must be abandoned: Escape, the scale or base size changed, or the window lost
// its pointer input.
bool drag_still_valid(const Drag& drag, float current_scale, float base_width, float base_height,
                      bool escape_pressed, bool has_pointer_input);
// Moves the candidate for the pointer position (in points, converted with `zoom`).
void update_drag(Drag& drag, ImVec2 pointer_points, float zoom);
// The scale to apply when the drag ends, if it differs from the current one.
std::optional<float> release_drag(const Drag& drag, float current_scale);

// Box of the overlay shown during a drag, in physical pixels relative to the window's top-left.
struct OverlayGeometry {
    float factor = 1;      // scale-down factor for small windows
    ImVec2 min, max;       // the box
    float label_size = 36; // candidate text size, px
    float label_top = 40;  // from the box's top
    float hint_size = 11;
    float hint_top = 82;
};
OverlayGeometry overlay_geometry(float width_px, float height_px);

// --- Drawing ---

struct ShowResult {
    bool apply = false;
    float scale = 1;
};

struct OverlayStyle {
    ImU32 panel, border, text, muted;
    ImFont* label_font = nullptr; // drawn at 36 px (scaled); null: the current font
    ImFont* hint_font = nullptr;
};

// Draws the grip in the bottom-right corner of `area` (the window's content rectangle, points) and,
// during a drag, the overlay. Call inside a window that covers `area`, after everything else. The
// candidate never goes above `max_scale` (the largest step the screen has room for).
ShowResult show(const layout::Rect& area, float base_width, float base_height, float current_scale,
                const OverlayStyle& overlay, float max_scale = 2.0f);

} // namespace velto_ui::resize_grip
