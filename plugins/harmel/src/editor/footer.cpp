/*
 * Draws the footer strip: two drag fields for parameter values, a power icon for the tuning output
 * and a clickable connection status, each placed at fixed offsets from the footer rectangle.
 * Nothing is changed here; draw_footer returns FooterRequests holding parameter begin and edit
 * steps and a flag that opens the connection details, and the editor carries them out after
 * drawing. A drag keeps its own running value in the toolkit's state storage between frames, so
 * the host's late echo does not pull it back. The cursor position is restored at the end so the
 * caller's layout is untouched.
 */
#include "editor/footer.hpp"

#include <algorithm>
#include <cstring>

#include <imgui_internal.h>

#include <imgui.h>

#include "editor/rendering/icons.hpp"
#include "editor/status_display.hpp"
#include "velto_ui/theme.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

using velto_ui::typography::TextStyle;

// Each item: x offset from the footer's left, width, parameter, label (nullptr draws the tuning
// fork icon), range, drag speed, the style passed to drag_number, and tooltip; the second item
// starts at 104, 8 points past the first's 96 width.
const std::vector<FooterValueItem>& footer_value_items() {
    static const std::vector<FooterValueItem> items{
        {0.0f, 96.0f, editor_model::PARAM_REFERENCE, nullptr, 400.0, 480.0, 0.05f, {2, " Hz"}, "Reference frequency"},
        {104.0f, 132.0f, editor_model::PARAM_TRANSPOSE, "Transpose", -24.0, 24.0, 1.0f, {0, " st"},
         "Transpose in semitones"},
    };
    return items;
}

namespace {
constexpr float FIELD_HEIGHT = 22.0f;
constexpr float ICON = 23.0f;

// Any index other than these two reads as 0.
double value_of(const editor_model::FrameParameters& p, std::uint32_t index) {
    switch (index) {
    case editor_model::PARAM_REFERENCE: return p.reference_hz;
    case editor_model::PARAM_TRANSPOSE: return p.transpose;
    default: return 0.0;
    }
}

// The storage keeps only ints and bools, so the double's 64 bits are split into two 32-bit halves
// under keys made by XOR with the item id, plus a bool marking that a value is present.
void store_double(ImGuiStorage& storage, ImGuiID id, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    storage.SetBool(id ^ 0x5A5A0001u, true);
    storage.SetInt(id ^ 0x5A5A0002u, static_cast<int>(static_cast<std::uint32_t>(bits)));
    storage.SetInt(id ^ 0x5A5A0003u, static_cast<int>(static_cast<std::uint32_t>(bits >> 32)));
}

// Without the marker the fallback is returned, which is what the first frame of a drag uses.
double load_double(ImGuiStorage& storage, ImGuiID id, double fallback) {
    if (!storage.GetBool(id ^ 0x5A5A0001u, false)) return fallback;
    const std::uint64_t low = static_cast<std::uint32_t>(storage.GetInt(id ^ 0x5A5A0002u));
    const std::uint64_t high = static_cast<std::uint32_t>(storage.GetInt(id ^ 0x5A5A0003u));
    const std::uint64_t bits = low | (high << 32);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void draw_value_item(const FooterValueItem& item, const FooterFrame& frame, float centre_y, FooterRequests& out) {
    const editor_theme::Palette& palette = *frame.palette;
    ImFont* small = frame.fonts->get(TextStyle::Small);
    const float left = frame.rect.min.x + 3.0f + item.x;
    // 16 points are kept for the icon; a text label uses its measured width plus 6.
    float label_width = 16.0f;
    if (item.label == nullptr) {
        ImGui::PushID("footer-fork");
        ImGui::SetCursorScreenPos(ImVec2(left + 8.0f - ICON * 0.5f, centre_y - ICON * 0.5f));
        rendering::sized_icon("reference-icon", rendering::IconKind::TuningFork, false, ICON, "Reference frequency",
                              palette);
        ImGui::PopID();
    } else {
        const float size = velto_ui::typography::text_style_size(TextStyle::Small);
        // The 1e9 width limit keeps the label from wrapping.
        const ImVec2 extent = small->CalcTextSizeA(size, 1e9f, 0.0f, item.label);
        ImGui::GetWindowDrawList()->AddText(small, size, ImVec2(left, centre_y - extent.y * 0.5f), palette.muted,
                                            item.label);
        label_width = extent.x + 6.0f;
    }

    // Compact drag value: small text, no frame strokes or rounding, tight padding.
    const float value_left = left + label_width;
    // At least 1, so a label wider than its item still leaves a positive field width.
    const float value_width = std::max(item.width - label_width, 1.0f);
    ImGui::PushFont(small);
    const float font_size = ImGui::GetFontSize();
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    // The vertical padding centres the text in the 22-point field: a 13-point font gets 4.5 above
    // and below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, std::max((FIELD_HEIGHT - font_size) * 0.5f, 0.0f)));
    ImGui::PushStyleColor(ImGuiCol_Text, palette.text);
    ImGui::SetCursorScreenPos(ImVec2(value_left, centre_y - FIELD_HEIGHT * 0.5f));
    ImGui::SetNextItemWidth(value_width);
    ImGui::PushID("footer-value");
    ImGui::PushID(static_cast<int>(item.parameter));
    // While the value is dragged, the host's echo of each step arrives frames later: the drag continues
    // from its own last value so that no movement is lost or applied twice.
    const ImGuiID id = ImGui::GetID("##value");
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    // Clamped so that a host value outside the range is shown at its nearest limit.
    double value = std::clamp(value_of(frame.parameters, item.parameter), item.min, item.max);
    // Only while this field is active does the stored value replace the parameter; it is stored
    // again after drag_number has moved it.
    if (ImGui::GetActiveID() == id) value = load_double(storage, id, value);
    const NumberEdit edit = drag_number("##value", value, item.speed, item.min, item.max, item.style);
    if (ImGui::IsItemActive()) store_double(storage, id, value);
    // A typed value is a complete change of its own: a gesture holding one value.
    if (edit.began || edit.typed) out.parameters.push_back({ParameterRequest::Kind::Begin, item.parameter, 0.0});
    if (edit.changed) out.parameters.push_back({ParameterRequest::Kind::Edit, item.parameter, value});
    if (ImGui::IsItemHovered()) velto_ui::chrome::tooltip("%s", item.tooltip);
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopStyleColor();
    // Pops the four style variables pushed above.
    ImGui::PopStyleVar(4);
    ImGui::PopFont();
}

// Drawn leftward from `right`: about 13 points wide and 6 tall around cy.
void draw_link_glyph(ImDrawList& list, float right, float cy, ImU32 colour) {
    // Two hooks facing each other and a short bar between them.
    const ImVec2 left_hook[6] = {ImVec2(right - 8.0f, cy - 3.0f), ImVec2(right - 11.0f, cy - 3.0f),
                                 ImVec2(right - 13.0f, cy - 1.0f), ImVec2(right - 13.0f, cy + 1.0f),
                                 ImVec2(right - 11.0f, cy + 3.0f), ImVec2(right - 8.0f, cy + 3.0f)};
    const ImVec2 right_hook[6] = {ImVec2(right - 5.0f, cy - 3.0f), ImVec2(right - 2.0f, cy - 3.0f),
                                  ImVec2(right, cy - 1.0f), ImVec2(right, cy + 1.0f),
                                  ImVec2(right - 2.0f, cy + 3.0f), ImVec2(right - 5.0f, cy + 3.0f)};
    list.AddPolyline(left_hook, 6, colour, ImDrawFlags_None, 1.2f);
    list.AddPolyline(right_hook, 6, colour, ImDrawFlags_None, 1.2f);
    list.AddLine(ImVec2(right - 9.0f, cy), ImVec2(right - 4.0f, cy), colour, 1.2f);
}

void draw_warning_sign(ImDrawList& list, ImVec2 c, ImU32 colour) {
    const ImVec2 triangle[3] = {ImVec2(c.x, c.y - 6.0f), ImVec2(c.x + 6.0f, c.y + 5.0f), ImVec2(c.x - 6.0f, c.y + 5.0f)};
    list.AddPolyline(triangle, 3, colour, ImDrawFlags_Closed, 1.0f);
    list.AddLine(ImVec2(c.x, c.y - 2.0f), ImVec2(c.x, c.y + 1.0f), colour, 1.0f);
    list.AddCircleFilled(ImVec2(c.x, c.y + 3.0f), 0.7f, colour, 8);
}

void draw_status(const FooterFrame& frame, float right_edge, float centre_y, FooterRequests& out) {
    const editor_theme::Palette& palette = *frame.palette;
    const std::uint8_t code = frame.status.code;
    // The status area ends 6 points left of the power icon, which starts 47 points from the right
    // edge.
    const ImVec2 min(right_edge - 148.0f, centre_y - ICON * 0.5f);
    const ImVec2 max(right_edge - 53.0f, centre_y + ICON * 0.5f);
    ImGui::SetCursorScreenPos(min);
    const bool pressed = ImGui::InvisibleButton("connection-status", ImVec2(max.x - min.x, max.y - min.y));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) velto_ui::chrome::tooltip("%s", status_tooltip(frame.status).c_str());
    // The tooltip shows for every code, but a click only requests the details when
    // status_clickable accepts the code.
    if (pressed && status_clickable(code)) out.open_connection_details = true;

    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImU32 colour = status_colour(code, palette);
    // Code 2 gets an accent frame and fill, brighter while hovered, a warning sign at its left,
    // and its label pulled 5 points in from the frame.
    if (code == 2) {
        list.AddRectFilled(min, max, velto_ui::theme::scaled(palette.accent, hovered ? 0.16f : 0.08f), 3.0f);
        list.AddRect(min, max, palette.accent, 3.0f, 0, 1.0f);
        draw_warning_sign(list, ImVec2(min.x + 10.0f, centre_y), palette.accent);
    }
    ImFont* small = frame.fonts->get(TextStyle::Small);
    const float size = velto_ui::typography::text_style_size(TextStyle::Small);
    const std::string label = status_label(frame.status);
    const ImVec2 extent = small->CalcTextSizeA(size, 1e9f, 0.0f, label.c_str());
    const float label_right = code == 2 ? max.x - 5.0f : max.x;
    const float label_left = label_right - extent.x;
    list.AddText(small, size, ImVec2(label_left, centre_y - extent.y * 0.5f), colour, label.c_str());
    // For code 1 the link glyph ends 10 points left of the label.
    if (code == 1) draw_link_glyph(list, label_left - 10.0f, centre_y, palette.selection);
}
} // namespace

FooterRequests draw_footer(const FooterFrame& frame) {
    FooterRequests out;
    const ImVec2 saved = ImGui::GetCursorScreenPos();
    const float centre_y = frame.rect.min.y + FOOTER_HEIGHT * 0.5f;
    // Items are drawn in footer_value_items order, so their requests come in that order.
    for (const FooterValueItem& item : footer_value_items()) draw_value_item(item, frame, centre_y, out);

    const float right = frame.rect.max.x;
    ImGui::PushID("footer-connection");
    ImGui::SetCursorScreenPos(ImVec2(right - 47.0f, centre_y - ICON * 0.5f));
    const bool on = frame.parameters.mts_enabled;
    if (rendering::sized_icon("power", rendering::IconKind::Power, on, ICON, "Turn tuning output on or off",
                              *frame.palette)
            .clicked) {
        // No begin: the callback request lets the host see one complete change.
        out.parameters.push_back({ParameterRequest::Kind::Edit, editor_model::PARAM_MTS_ENABLED, power_toggle_value(on)});
    }
    ImGui::PopID();
    draw_status(frame, right, centre_y, out);
    // Restores the caller's cursor, moved by every item above.
    ImGui::SetCursorScreenPos(saved);
    return out;
}

} // namespace harmel::editor
