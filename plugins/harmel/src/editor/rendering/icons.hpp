#pragma once
// Icon buttons: small square buttons with a stroked glyph, used across the editor's panels.

#include <cstdint>

#include <imgui.h>

#include "editor_theme.hpp"

namespace harmel::rendering {

enum class IconKind : std::uint8_t {
    Power = 0,
    TuningFork = 1,
    Plus = 2,
    CircularArrows = 3,
    Bin = 4,
    Gear = 5,
    Cross = 6,
    Dot = 7,
    Star = 8,
    Triangle = 9,
    Speaker = 10,
    Export = 11,
};

struct IconResponse {
    bool clicked = false;
    bool hovered = false;
};

// Glyph colour of a kind for its on and hovered state.
ImU32 icon_colour(IconKind kind, bool on, bool hovered, const editor_theme::Palette& palette);
// Draws the glyph centred at `centre` for an icon of `size` points.
void draw_icon_glyph(ImDrawList& list, ImVec2 centre, IconKind kind, bool on, float size, ImU32 colour);

// An icon button of `size` x `size` points at the layout cursor. The widget id comes from `id` in the
// current id scope. A disabled icon shows its tooltip but cannot be clicked.
IconResponse sized_icon(const char* id, IconKind kind, bool on, float size, const char* tooltip,
                        const editor_theme::Palette& palette, bool enabled = true);

} // namespace harmel::rendering
