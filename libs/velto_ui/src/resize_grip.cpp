/*
 * Draws a corner grip in an area and turns a drag on it into a choice among the interface scale
 * steps. The button's activation starts a Drag record, each later frame while the button is held
 * updates it and shows an overlay with the candidate percentage, and the release reports the
 * candidate if it differs from the current scale. The record lives in the window's ImGui state
 * storage under keys derived from the grip's id, so it outlives each frame's call to show().
 * Escape, a lost pointer, or a change of scale or base size during the drag drops the record
 * without applying anything.
 */
#include "velto_ui/resize_grip.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "velto_ui/chrome.hpp"
#include "velto_ui/scale.hpp"

namespace velto_ui::resize_grip {

Drag begin_drag(ImVec2 pointer_points, float zoom, float base_width, float base_height, float scale) {
    // The pointer is kept in physical pixels (points times zoom), and the candidate starts at the
    // current scale.
    return Drag{ImVec2(pointer_points.x * zoom, pointer_points.y * zoom), base_width, base_height, scale,
                scale};
}

bool drag_still_valid(const Drag& drag, float current_scale, float base_width, float base_height,
                      bool escape_pressed, bool has_pointer_input) {
    // The comparisons are exact: any change of scale or base size since the drag began ends it.
    if (escape_pressed || !has_pointer_input) return false;
    return drag.start_scale == current_scale && drag.base_width == base_width &&
           drag.base_height == base_height;
}

void update_drag(Drag& drag, ImVec2 pointer_points, float zoom) {
    const float dx = pointer_points.x * zoom - drag.start_pointer.x;
    const float dy = pointer_points.y * zoom - drag.start_pointer.y;
    const float w = drag.base_width;
    const float h = drag.base_height;
    // The pointer delta is projected onto the base-size diagonal, so dragging the corner by the
    // whole base size adds 1 to the scale.
    const float denominator = w * w + h * h;
    // A zero base size gives no direction to follow; the candidate stays as it is.
    if (!(denominator > 0.0f)) return;
    // With a base of 400 by 300 and a delta of (40, 30): (40 * 400 + 30 * 300) / (400 * 400 + 300
    // * 300) = 25000 / 250000 = 0.1, so a start of 1.0 gives 1.1.
    const float raw = drag.start_scale + (dx * w + dy * h) / denominator;
    // Re-snapping only once the raw value leaves the margin around the candidate keeps it from
    // flickering between two neighbouring steps.
    if (std::abs(raw - drag.candidate) > SNAP_MARGIN) drag.candidate = scale::closest_ui_scale(raw);
}

std::optional<float> release_drag(const Drag& drag, float current_scale) {
    // A release that ends on the current scale applies nothing.
    if (drag.candidate != current_scale) return drag.candidate;
    return std::nullopt;
}

OverlayGeometry overlay_geometry(float width_px, float height_px) {
    OverlayGeometry g;
    // The 240 by 104 panel shrinks to leave 12 pixels on each side and never grows. In a 200 by
    // 400 window the factor is min(1, 176 / 240, 376 / 104) = 0.733, giving a 176 by 76 panel.
    g.factor = std::min({1.0f, (width_px - 24.0f) / 240.0f, (height_px - 24.0f) / 104.0f});
    // Windows smaller than 24 pixels in either direction get a factor of 0, not a negative one.
    g.factor = std::max(g.factor, 0.0f);
    const float w = 240.0f * g.factor;
    const float h = 104.0f * g.factor;
    g.min = ImVec2((width_px - w) * 0.5f, (height_px - h) * 0.5f);
    g.max = ImVec2(g.min.x + w, g.min.y + h);
    g.label_size = 36.0f * g.factor;
    g.label_top = 40.0f * g.factor;
    g.hint_size = 11.0f * g.factor;
    g.hint_top = 82.0f * g.factor;
    return g;
}

namespace {
// The drag record lives in the window's storage under keys derived from the grip's id.
struct DragStorage {
    ImGuiStorage* storage;
    ImGuiID id;
    // Each field's key is the field number hashed with the grip's id as seed: 0 is the presence
    // flag, 1 to 6 the Drag members.
    ImGuiID key(int field) const { return ImHashData(&field, sizeof(field), id); }

    bool present() const { return storage->GetBool(key(0), false); }
    Drag load() const {
        return Drag{ImVec2(storage->GetFloat(key(1)), storage->GetFloat(key(2))), storage->GetFloat(key(3)),
                    storage->GetFloat(key(4)), storage->GetFloat(key(5), 1.0f),
                    storage->GetFloat(key(6), 1.0f)};
    }
    void save(const Drag& d) const {
        storage->SetBool(key(0), true);
        storage->SetFloat(key(1), d.start_pointer.x);
        storage->SetFloat(key(2), d.start_pointer.y);
        storage->SetFloat(key(3), d.base_width);
        storage->SetFloat(key(4), d.base_height);
        storage->SetFloat(key(5), d.start_scale);
        storage->SetFloat(key(6), d.candidate);
    }
    // Only the flag is cleared; the stale floats stay but are ignored while present() is false.
    void remove() const { storage->SetBool(key(0), false); }
};

// The largest step not above `limit` (the smallest step when `limit` is below it).
float closest_ui_scale_at_most(float limit) {
    double best = scale::STEPS.front();
    for (double step : scale::STEPS)
        if (step <= static_cast<double>(limit) + 1e-6) best = step;
    return static_cast<float>(best);
}

void draw_text_centred(ImDrawList& list, ImFont* font, float size, float centre_x, float top, ImU32 colour,
                       const char* text) {
    // Without a font of its own, the text uses the current ImGui font.
    if (font == nullptr) font = ImGui::GetFont();
    // A wrap width of 1e9 measures the text as one line for centring.
    ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, text);
    list.AddText(font, size, ImVec2(centre_x - extent.x * 0.5f, top), colour, text);
}

void draw_overlay(const layout::Rect& area, float zoom, float candidate, const OverlayStyle& style) {
    // The overlay is specified in physical pixels; the draw list works in points.
    const OverlayGeometry g = overlay_geometry(area.width() * zoom, area.height() * zoom);
    const float to_points = 1.0f / zoom;
    // On the foreground list the overlay appears above everything else in the frame.
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    ImVec2 min(area.min.x + g.min.x * to_points, area.min.y + g.min.y * to_points);
    ImVec2 max(area.min.x + g.max.x * to_points, area.min.y + g.max.y * to_points);
    list.AddRectFilled(min, max, style.panel, 8.0f * g.factor * to_points);
    // The border is one physical pixel wide whatever the zoom.
    list.AddRect(min, max, style.border, 8.0f * g.factor * to_points, 0, to_points);
    const float centre = (min.x + max.x) * 0.5f;
    auto label = scale::percent_label(candidate);
    draw_text_centred(list, style.label_font, g.label_size * to_points, centre,
                      min.y + g.label_top * to_points - g.label_size * to_points * 0.5f, style.text,
                      label.data());
    draw_text_centred(list, style.hint_font, g.hint_size * to_points, centre,
                      min.y + g.hint_top * to_points - g.hint_size * to_points * 0.5f, style.muted,
                      "Release to apply \xC2\xB7 Esc to cancel");
}
} // namespace

ShowResult show(const layout::Rect& area, float base_width, float base_height, float current_scale,
                const OverlayStyle& overlay, float max_scale) {
    ShowResult result;
    // A non-positive scale is treated as zoom 1 for the pointer and overlay conversions.
    const float zoom = current_scale > 0.0f ? current_scale : 1.0f;
    const ImVec2 grip_min(area.max.x - GRIP_SIZE, area.max.y - GRIP_SIZE);
    // The cursor is put back at the end, so the grip does not move the caller's layout.
    const ImVec2 saved_cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(grip_min);
    // The invisible button takes the clicks, and its id keys the drag record.
    ImGui::InvisibleButton("velto-resize-grip", ImVec2(GRIP_SIZE, GRIP_SIZE));
    const ImGuiID id = ImGui::GetItemID();
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    DragStorage storage{ImGui::GetStateStorage(), id};

    if (hovered || active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
    if (hovered && !active) velto_ui::chrome::tooltip("Drag to resize; release to apply");

    const ImGuiIO& io = ImGui::GetIO();
    // A fresh activation replaces any record left over from an earlier drag.
    if (ImGui::IsItemActivated()) {
        storage.save(begin_drag(io.MousePos, zoom, base_width, base_height, current_scale));
    } else if (storage.present()) {
        Drag drag = storage.load();
        const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        // Keyboard focus says nothing about the pointer (embedded editors rarely have it); the window still
        // receives pointer input while ImGui tracks the primary button.
        const bool pointer_input =
            ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Left);
        if (!drag_still_valid(drag, current_scale, base_width, base_height, escape, pointer_input)) {
            storage.remove();
        } else if (!active) {
            storage.remove();
            if (auto applied = release_drag(drag, current_scale)) {
                result.apply = true;
                result.scale = *applied;
            }
        } else {
            // While the pointer position is invalid the candidate keeps its last value.
            if (ImGui::IsMousePosValid()) update_drag(drag, io.MousePos, zoom);
            // Steps larger than the screen has room for are never offered.
            drag.candidate = std::min(drag.candidate, closest_ui_scale_at_most(max_scale));
            storage.save(drag);
            draw_overlay(area, zoom, drag.candidate, overlay);
        }
    }

    // Three diagonal strokes, inset 4 points from the corner.
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32((hovered || active) ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    const ImVec2 corner(area.max.x - 4.0f, area.max.y - 4.0f);
    // The strokes run from the bottom edge to the right edge, 4, 8 and 12 points long on each
    // side.
    for (float d : {4.0f, 8.0f, 12.0f}) {
        list.AddLine(ImVec2(corner.x - d, corner.y), ImVec2(corner.x, corner.y - d), colour, 1.0f);
    }
    ImGui::SetCursorScreenPos(saved_cursor);
    return result;
}

} // namespace velto_ui::resize_grip
