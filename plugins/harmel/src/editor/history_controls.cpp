/*
 * Draws undo and redo as two invisible 23-point buttons, 25 points apart, with arrows drawn on the
 * window's draw list. Each arrow is mirrored by a direction sign. A tooltip shows on hover whether
 * or not the button is active. A press counts only when history_button_enabled allows it. The
 * function returns HISTORY_UNDO, HISTORY_REDO or HISTORY_NONE, and leaves the cursor past a 48 by
 * 28 area.
 */
#include "editor/history_controls.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

std::string history_tooltip(int index, const std::optional<std::string>& label) {
    std::string text = index == HISTORY_UNDO ? "Undo" : "Redo";
    // Without a label, only "Undo" or "Redo" is shown.
    if (label) text += " \xC2\xB7 " + *label;
    return text;
}

int draw_history_controls(const editor_theme::Palette& palette, const std::optional<std::string>& undo_label,
                          const std::optional<std::string>& redo_label, bool enabled) {
    int result = HISTORY_NONE;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float centre_y = origin.y + 14.0f;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    for (int i = 0; i < 2; ++i) {
        const std::optional<std::string>& label = i == 0 ? undo_label : redo_label;
        const bool active = history_button_enabled(enabled, label);
        // The button centres are at origin.x + 11.5 and origin.x + 36.5, so the second button ends
        // at 48.
        const float cx = origin.x + 11.5f + 25.0f * static_cast<float>(i);
        const ImVec2 min(cx - 11.5f, centre_y - 11.5f);
        ImGui::SetCursorScreenPos(min);
        ImGui::PushID(i);
        // PushID(i) and the distinct names keep the two buttons' IDs apart.
        const bool pressed = ImGui::InvisibleButton(i == 0 ? "undo" : "redo", ImVec2(23.0f, 23.0f));
        ImGui::PopID();
        const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
        if (hovered) velto_ui::chrome::tooltip("%s", history_tooltip(i, label).c_str());
        if (active && hovered) list.AddRectFilled(min, ImVec2(min.x + 23.0f, min.y + 23.0f), palette.hover, 3.0f);
        // A press on an inactive button is ignored, so `result` stays HISTORY_NONE.
        if (active && pressed) result = i;

        // d flips the x offsets. Undo's head sits at cx - 6 and points left; redo's head sits at
        // cx + 6 and points right. The shaft bends down at the far end.
        const float d = i == 0 ? -1.0f : 1.0f;
        const ImU32 colour = active ? palette.muted : palette.border;
        const ImVec2 shaft[4] = {ImVec2(cx + 6 * d, centre_y - 1), ImVec2(cx - 4 * d, centre_y - 1),
                                 ImVec2(cx - 7 * d, centre_y + 2), ImVec2(cx - 7 * d, centre_y + 6)};
        list.AddPolyline(shaft, 4, colour, ImDrawFlags_None, 1.2f);
        list.AddLine(shaft[0], ImVec2(cx + 2 * d, centre_y - 4.5f), colour, 1.2f);
        list.AddLine(shaft[0], ImVec2(cx + 2 * d, centre_y + 2.5f), colour, 1.2f);
    }
    // Going back to the origin and adding one 48 by 28 item advances the layout past both buttons
    // as a single block.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(48.0f, 28.0f));
    return result;
}

} // namespace harmel::editor
