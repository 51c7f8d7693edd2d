/*
 * Draws the editor's stroked glyphs into an ImGui draw list and wraps them as square buttons.
 * sized_icon reserves the square with an invisible item and reads its hover and press. It then
 * paints the hover fill, takes the glyph colour from icon_colour and has draw_icon_glyph stroke
 * the shape around the square's centre. Glyph shapes are written as offsets from that centre, and
 * several shrink for buttons under 23 points.
 */
#include "editor/rendering/icons.hpp"

#include <cmath>
#include <initializer_list>
#include "velto_ui/chrome.hpp"

namespace harmel::rendering {

namespace {
constexpr float PI = 3.14159265358979f;

ImVec2 at(ImVec2 c, float x, float y) { return ImVec2(c.x + x, c.y + y); }

// Copies at most 16 centre-relative points into a stack buffer as screen points and strokes them
// as one polyline; points past the sixteenth are dropped, and closed joins the last point back to
// the first.
void polyline(ImDrawList& list, ImVec2 c, std::initializer_list<ImVec2> points, ImU32 colour, float width,
              bool closed = false) {
    ImVec2 buffer[16];
    int n = 0;
    for (ImVec2 p : points) {
        if (n == 16) break;
        buffer[n++] = at(c, p.x, p.y);
    }
    list.AddPolyline(buffer, n, colour, closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
}
} // namespace

// Power, Dot and Speaker follow only their on state and ignore hover; Star stays accent while on
// and otherwise lights on hover like the rest; every other kind ignores on.
ImU32 icon_colour(IconKind kind, bool on, bool hovered, const editor_theme::Palette& palette) {
    switch (kind) {
    case IconKind::Power:
    case IconKind::Dot:
    case IconKind::Speaker: return on ? palette.accent : palette.muted;
    case IconKind::Star:
        if (on) return palette.accent;
        return hovered ? palette.text : palette.muted;
    default: return hovered ? palette.text : palette.muted;
    }
}

void draw_icon_glyph(ImDrawList& list, ImVec2 c, IconKind kind, bool on, float size, ImU32 colour) {
    // A 20-point button gets u = 0.8, so the cross's half-arm of 4 u becomes 3.2 points; Bin, Dot,
    // Speaker, Star and the power ring ignore u and keep fixed sizes.
    const float u = size >= 23.0f ? 1.0f : 0.8f;
    switch (kind) {
    case IconKind::Power: {
        // An open circle from about 37 degrees right of the top, round the bottom, to 37 degrees left.
        ImVec2 points[25];
        // Screen y points down, so growing angles run clockwise; the sweep of 286 degrees is split
        // into 24 steps of about 11.9 degrees over 25 points.
        const float start = -PI / 2.0f + 37.0f * PI / 180.0f;
        const float sweep = 2.0f * PI - 2.0f * 37.0f * PI / 180.0f;
        for (int i = 0; i < 25; ++i) {
            const float a = start + sweep * static_cast<float>(i) / 24.0f;
            points[i] = at(c, 6.0f * std::cos(a), 6.0f * std::sin(a));
        }
        list.AddPolyline(points, 25, colour, ImDrawFlags_None, 1.6f);
        // The stem runs from y = -8 u, above the radius-6 ring, to just above the centre, through
        // the ring's gap.
        list.AddLine(at(c, 0, -8.0f * u), at(c, 0, -u), colour, 1.6f);
        break;
    }
    case IconKind::TuningFork:
        polyline(list, c, {{-3.5f * u, -7.0f * u}, {-3.5f * u, -1.0f * u}, {-2.0f * u, 1.0f * u},
                           {2.0f * u, 1.0f * u}, {3.5f * u, -1.0f * u}, {3.5f * u, -7.0f * u}},
                 colour, 1.3f);
        list.AddLine(at(c, 0, 1.0f * u), at(c, 0, 9.0f * u), colour, 1.3f);
        break;
    case IconKind::Plus: {
        const float h = size >= 23.0f ? 5.0f : 4.8f;
        list.AddLine(at(c, -h, 0), at(c, h, 0), colour, 1.3f);
        list.AddLine(at(c, 0, -h), at(c, 0, h), colour, 1.3f);
        break;
    }
    case IconKind::CircularArrows: {
        const float r = 4.5f * u;
        for (int half = 0; half < 2; ++half) {
            // Two arcs, each starting 0.35 rad past 0 or pi and spanning pi - 0.7 rad, leave a 0.7
            // rad gap between them on each side; PathStroke clears the path, so the second arc
            // starts fresh.
            const float a0 = static_cast<float>(half) * PI + 0.35f;
            const float a1 = a0 + PI - 0.7f;
            list.PathArcTo(c, r, a0, a1, 10);
            list.PathStroke(colour, ImDrawFlags_None, 1.3f);
            const ImVec2 tip = at(c, r * std::cos(a1), r * std::sin(a1));
            // Each barb goes back along the tangent by 2.5 u and out along the radius by 2 u on
            // either side, so the head points the way the arc runs.
            const ImVec2 tangent(-std::sin(a1), std::cos(a1));
            const ImVec2 normal(std::cos(a1), std::sin(a1));
            list.AddLine(tip, ImVec2(tip.x - tangent.x * 2.5f * u + normal.x * 2.0f * u,
                                     tip.y - tangent.y * 2.5f * u + normal.y * 2.0f * u), colour, 1.3f);
            list.AddLine(tip, ImVec2(tip.x - tangent.x * 2.5f * u - normal.x * 2.0f * u,
                                     tip.y - tangent.y * 2.5f * u - normal.y * 2.0f * u), colour, 1.3f);
        }
        break;
    }
    case IconKind::Bin:
        list.AddLine(at(c, -5, -4), at(c, 5, -4), colour, 1.3f);
        list.AddLine(at(c, -2, -6), at(c, 2, -6), colour, 1.3f);
        polyline(list, c, {{-4, -2}, {-3, 5}, {3, 5}, {4, -2}}, colour, 1.3f);
        break;
    case IconKind::Gear: {
        // A cog: eight square teeth around a ring and an axle hole, so that it never reads as the header's sun.
        const float v = size >= 23.0f ? 1.0f : 0.72f;
        ImVec2 outline[32];
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * PI / 4.0f;
            // One tooth as (angle offset in radians, radius): inner corners at radius 5 and 0.36
            // rad either side, outer corners at radius 7 and 0.2 rad, giving 4 points per tooth
            // and 32 in all.
            const float base[4][2] = {{-0.36f, 5.0f}, {-0.2f, 7.0f}, {0.2f, 7.0f}, {0.36f, 5.0f}};
            for (int k = 0; k < 4; ++k) {
                const float angle = a + base[k][0];
                const float radius = base[k][1] * v;
                outline[i * 4 + k] = at(c, radius * std::cos(angle), radius * std::sin(angle));
            }
        }
        list.AddPolyline(outline, 32, colour, ImDrawFlags_Closed, 1.2f);
        list.AddCircle(c, 2.2f * v, colour, 16, 1.2f);
        break;
    }
    case IconKind::Cross: {
        const float h = 4.0f * u;
        list.AddLine(at(c, -h, -h), at(c, h, h), colour, 1.3f);
        list.AddLine(at(c, -h, h), at(c, h, -h), colour, 1.3f);
        break;
    }
    case IconKind::Dot: list.AddCircleFilled(c, 4.0f, colour, 20); break;
    case IconKind::Star: {
        ImVec2 points[11];
        for (int i = 0; i < 10; ++i) {
            const float r = (i % 2 == 0) ? 6.0f : 2.7f;
            const float a = -PI / 2.0f + static_cast<float>(i) * PI / 5.0f;
            points[i] = at(c, r * std::cos(a), r * std::sin(a));
        }
        // The ten points alternate tips at radius 6 and inner corners at 2.7, 36 degrees apart
        // from the top; repeating the first closes the outline without the closed flag.
        points[10] = points[0];
        list.AddPolyline(points, 11, colour, ImDrawFlags_None, 1.2f);
        break;
    }
    case IconKind::Triangle: {
        // On points the triangle right; off mirrors it in x to point left.
        const float s = on ? 1.0f : -1.0f;
        polyline(list, c, {{-2.5f * u * s, -4.5f * u}, {2.5f * u * s, 0}, {-2.5f * u * s, 4.5f * u}}, colour, 1.5f,
                 true);
        break;
    }
    case IconKind::Speaker:
        polyline(list, c, {{-6, -2}, {-3, -2}, {1, -6}, {1, 6}, {-3, 2}, {-6, 2}}, colour, 1.3f, true);
        break;
    case IconKind::Export:
        // An arrow leaving an open tray.
        polyline(list, c, {{-5.5f * u, 0}, {-5.5f * u, 5.5f * u}, {5.5f * u, 5.5f * u}, {5.5f * u, 0}}, colour, 1.3f);
        list.AddLine(at(c, 0, 2.5f * u), at(c, 0, -6.5f * u), colour, 1.3f);
        polyline(list, c, {{-3.0f * u, -3.5f * u}, {0, -6.5f * u}, {3.0f * u, -3.5f * u}}, colour, 1.3f);
        break;
    }
}

IconResponse sized_icon(const char* id, IconKind kind, bool on, float size, const char* tooltip,
                        const editor_theme::Palette& palette, bool enabled) {
    IconResponse response;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The invisible button reserves the square and moves the cursor past it, and becomes the item
    // that the hover test and tooltip refer to.
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(size, size));
    response.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    response.clicked = enabled && pressed;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const bool lit = enabled && response.hovered;
    if (lit) list.AddRectFilled(min, ImVec2(min.x + size, min.y + size), palette.hover, 3.0f);
    if (response.hovered && tooltip != nullptr) velto_ui::chrome::tooltip("%s", tooltip);
    const ImVec2 centre(min.x + size * 0.5f, min.y + size * 0.5f);
    // A disabled icon keeps its place but fades to the stroke colour, so it does not look clickable.
    const ImU32 colour = enabled ? icon_colour(kind, on, lit, palette) : palette.border;
    draw_icon_glyph(list, centre, kind, on, size, colour);
    return response;
}

} // namespace harmel::rendering
