// The scale panel: the scale on show as a circle diagram with its texts, the library area beside it
// when that is open, and the bar with tabs, steps, history and morph time above.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "editor/editor.hpp"
#include "editor/history_controls.hpp"
#include "editor/number_text.hpp"
#include "editor/rendering/icons.hpp"
#include "editor/rendering/scale_diagram.hpp"
#include "editor/scale_navigation.hpp"
#include "editor/scale_panel_parts.hpp"
#include "editor/text_fit.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

using velto_ui::layout::Rect;

namespace {
constexpr float BAR_HEIGHT = 28.0f;
constexpr float BODY_OFFSET = 34.0f; // the bar and the space under it
constexpr float GAP = 2.0f;
constexpr float HISTORY_WIDTH = 48.0f;
constexpr float EDIT_ICON = 23.0f;
constexpr float LARGE_DIAGRAM = 160.0f;
constexpr float DIAGRAM_BLOCK = 190.0f; // the large diagram with its caption
constexpr const char* INFO_HEIGHT_KEY = "scale-info-height";
constexpr const char* POPUP_KEY = "scale-panel-popup-open";
constexpr const char* MORPH_TOOLTIP =
    "Transition time between tunings. 0 ms switches immediately. Instruments must "
    "support continuous retuning to follow a morph.";

bool inside(const Rect& r, ImVec2 p) {
    return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

bool any_popup_open() {
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Places the next item of the bar, vertically centred, and returns where the one after it starts.
struct Bar {
    float x;
    float top;
    void place(float item_height) const {
        ImGui::SetCursorScreenPos(ImVec2(x, top + (BAR_HEIGHT - item_height) * 0.5f));
    }
    void advance(float space = GAP) { x = ImGui::GetItemRectMax().x + space; }
};
} // namespace

void Editor::scale_panel(const Rect& area) {
    // The header draws its menu before this panel and may already have closed it on this very click:
    // a popup open at the end of the last frame counts as open at the start of this one.
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID popup_key = ImGui::GetID(POPUP_KEY);
    const bool popup_at_start = any_popup_open() || storage.GetBool(popup_key, false);
    const float width = area.width();
    const float height = std::max(area.height() - 8.0f, 200.0f);
    const Rect panel{area.min, ImVec2(area.min.x + width, area.min.y + height)};
    ImGui::GetWindowDrawList()->AddRectFilled(panel.min, panel.max, palette_.panel);

    const ShownScale shown = shown_scale(*this);
    const PanelStyle style{palette_, fonts_};
    const bool idle = !user_job_running();
    const bool history_enabled = !user_work_pending() && !draft.has_value();
    Bar bar{panel.min.x, panel.min.y};

    ImGui::PushID("scale-panel");
    ImGui::SetCursorScreenPos(panel.min);
    ImGui::BeginGroup();
    browser_tabs();
    ImGui::EndGroup();
    bar.advance();

    const auto history = [&] {
        bar.place(BAR_HEIGHT);
        const int clicked =
            draw_history_controls(palette_, frame_.undo_label, frame_.redo_label, history_enabled);
        bar.advance();
        if (clicked == HISTORY_UNDO) set_history_action(-1);
        if (clicked == HISTORY_REDO) set_history_action(1);
    };

    if (preferences.view.browser_open) {
        // Step icons: through occupied slots in the Set view, through the filtered list in the library.
        for (int direction : {-1, 1}) {
            const bool next = direction > 0;
            std::optional<std::size_t> slot;
            std::optional<std::string> entry;
            if (set_view) {
                slot = occupied_neighbour(frame_.slot_names, frame_.active_slot, direction);
            } else {
                entry = step_target(direction);
            }
            const char* tooltip = set_view ? (next ? "Set position \xC2\xB7 next occupied slot"
                                                   : "Set position \xC2\xB7 previous occupied slot")
                                           : (next ? "Next library scale" : "Previous library scale");
            bar.place(16.0f);
            const auto response =
                rendering::sized_icon(next ? "next" : "previous", rendering::IconKind::Triangle, next, 16.0f,
                                      tooltip, palette_, idle && (slot || entry));
            bar.advance();
            if (response.clicked && slot) activate_slot(*slot);
            if (response.clicked && entry) choose_library_scale(*entry);
        }
        if (set_view) {
            bar.place(23.0f);
            const ImVec2 min = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(18.0f, 23.0f));
            if (ImGui::IsItemHovered()) velto_ui::chrome::tooltip("Set position \xC2\xB7 current automation slot");
            const std::string number = std::to_string(frame_.active_slot + 1);
            const bool occupied = frame_.active_slot < frame_.slot_names.size() &&
                                  frame_.slot_names[frame_.active_slot].has_value();
            ImFont* font = font_for_size(fonts_, 14.0f);
            const ImVec2 extent = font->CalcTextSizeA(14.0f, FLT_MAX, 0.0f, number.c_str());
            ImGui::GetWindowDrawList()->AddText(
                font, 14.0f, ImVec2(min.x + (18.0f - extent.x) * 0.5f, min.y + (23.0f - extent.y) * 0.5f),
                occupied ? palette_.accent : palette_.muted, number.c_str());
            bar.advance();
        }
        bar.x += 31.0f - GAP;
        history();
        if (set_view) {
            bar.place(ImGui::GetFrameHeight());
            double value = std::isnan(frame_.parameters.morph_ms) ? 0.0 : frame_.parameters.morph_ms;
            const double min = 0.0, max = 10000.0;
            ImGui::SetNextItemWidth(std::clamp(panel.max.x - bar.x - 48.0f, 40.0f, 72.0f));
            const NumberEdit edit = drag_number("##morph-time", value, 10.0f, min, max, {0, " ms"});
            // A typed time is one complete change: its own begin, then the set; the end follows the release.
            if ((edit.began || edit.typed) && !host.empty()) host.begin_parameter(editor_model::PARAM_MORPH_TIME);
            if (ImGui::IsItemHovered()) velto_ui::chrome::tooltip("%s", MORPH_TOOLTIP);
            if (edit.changed) {
                shared->edit_parameter(editor_model::PARAM_MORPH_TIME, std::round(value));
                if (!host.empty()) host.request_callback();
            }
            bar.advance(4.0f);
            bar.place(11.0f);
            sized_text(fonts_, 11.0f, palette_.muted, "MORPH");
        }
        // The export icon keeps the right end of the bar when the controls before it leave room.
        const float export_x = panel.max.x - EDIT_ICON;
        if (ImGui::GetItemRectMax().x + GAP <= export_x) {
            bar.x = export_x;
            bar.place(EDIT_ICON);
            draw_export_control(*this, style, shown, EDIT_ICON, !user_work_pending());
        }

        const float body_top = panel.min.y + BODY_OFFSET;
        const float body_height = height - BODY_OFFSET;
        const float left_width = std::max(width - 160.0f, 180.0f);
        const Rect left{ImVec2(panel.min.x, body_top),
                        ImVec2(panel.min.x + left_width, body_top + body_height)};
        ImGui::SetCursorScreenPos(left.min);
        if (set_view) {
            set_panel(left, body_height);
        } else {
            library_panel(left, body_height);
        }
        const float space = set_view ? 0.0f : 4.0f;
        ImGui::SetCursorScreenPos(ImVec2(left.max.x + space, body_top));
        draw_details_column(*this, style, shown, std::max(panel.max.x - left.max.x - space - 6.0f, 40.0f),
                            height - 38.0f);

        // A click anywhere else closes the library area, unless it belongs to a popup, a drag or a modal.
        const Rect top_bar{panel.min, ImVec2(panel.max.x, panel.min.y + BAR_HEIGHT)};
        const Rect body{ImVec2(panel.min.x, body_top), panel.max};
        // A click is a press and release without a drag, as buttons count it: the release comes after the
        // header has opened its menu for the same click, so that click never closes the area.
        const ImGuiIO& io = ImGui::GetIO();
        const ImVec2 click = io.MouseClickedPos[0];
        const float drag = io.MouseDragThreshold;
        const bool clicked =
            ImGui::IsMouseReleased(ImGuiMouseButton_Left) && io.MouseDragMaxDistanceSqr[0] < drag * drag;
        if (clicked && !inside(top_bar, click) && !inside(body, click) && !popup_at_start &&
            !any_popup_open() && ImGui::GetDragDropPayload() == nullptr &&
            open_modal == editor_model::OpenModal::None) {
            preferences.view.browser_open = false;
            save_preferences();
        }
    } else {
        const std::string title = shown.scale ? shown.scale->preset().display_name : frame_.engine_name;
        // History, edit and export icons keep the right end of the bar; the title takes what the tabs leave.
        const float history_x = panel.max.x - 2.0f * (EDIT_ICON + GAP) - HISTORY_WIDTH;
        const float title_width = std::max(std::min(width - 88.0f, history_x - GAP - bar.x), 30.0f);
        bar.place(BAR_HEIGHT);
        const ImVec2 min = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(title_width, BAR_HEIGHT));
        if (ImGui::IsItemHovered()) velto_ui::chrome::tooltip("%s", title.c_str());
        ImFont* font = font_for_size(fonts_, 20.0f);
        const std::string fitted = ellipsize(*font, 20.0f, title, title_width);
        ImGui::GetWindowDrawList()->AddText(font, 20.0f, ImVec2(min.x, min.y + (BAR_HEIGHT - 20.0f) * 0.5f),
                                            palette_.text, fitted.c_str());
        bar.x = std::max(history_x, ImGui::GetItemRectMax().x + GAP);
        history();
        if (shown.scale) {
            bar.place(EDIT_ICON);
            const auto edit = rendering::sized_icon("edit-scale", rendering::IconKind::Gear, false, EDIT_ICON,
                                                    "Edit this scale", palette_, idle);
            if (edit.clicked) {
                if (auto message = edit_selected()) status_message = std::move(message);
            }
        }
        bar.x = panel.max.x - EDIT_ICON;
        bar.place(EDIT_ICON);
        draw_export_control(*this, style, shown, EDIT_ICON, !user_work_pending());

        const float block_space = std::max((height - BODY_OFFSET - DIAGRAM_BLOCK) * 0.5f, 0.0f);
        const float body_top = panel.min.y + BODY_OFFSET + std::round(block_space * 32.0f) / 32.0f;
        const float diagram_x = panel.min.x + 12.0f;
        ImGui::SetCursorScreenPos(ImVec2(diagram_x, body_top));
        if (shown.scale) {
            const auto shape = editor_model::ScaleShape::from_scale(*shown.scale);
            rendering::draw_scale_compared(shape, palette_, false, LARGE_DIAGRAM);
        } else {
            ImGui::Dummy(ImVec2(LARGE_DIAGRAM, LARGE_DIAGRAM));
        }
        const ImGuiID key = ImGui::GetID(INFO_HEIGHT_KEY);
        const float measured = storage.GetFloat(key, 0.0f);
        const float info_x = diagram_x + LARGE_DIAGRAM + 6.0f;
        ImGui::SetCursorScreenPos(
            ImVec2(info_x, body_top + std::max((LARGE_DIAGRAM - measured) * 0.5f, 0.0f)));
        ImGui::BeginGroup();
        draw_info_column(*this, style, shown, std::max(panel.max.x - info_x, 40.0f));
        ImGui::EndGroup();
        storage.SetFloat(key, ImGui::GetItemRectSize().y);
    }
    ImGui::PopID();
    storage.SetBool(popup_key, any_popup_open());
    // The panel's own height, so that what follows in the main area starts below it.
    ImGui::SetCursorScreenPos(ImVec2(panel.min.x, panel.max.y));
}

} // namespace harmel::editor
