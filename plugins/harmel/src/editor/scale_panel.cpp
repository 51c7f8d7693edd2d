// Placeholder until the scale panel lands: the engine's name with the Set's history controls.
#include <imgui.h>

#include "editor/editor.hpp"
#include "editor/history_controls.hpp"

namespace harmel::editor {

void Editor::scale_panel(const velto_ui::layout::Rect& area) {
    ImGui::SetCursorScreenPos(ImVec2(area.max.x - 48.0f, area.min.y));
    const bool history_enabled = job == nullptr && commands.empty() && !draft.has_value();
    const int clicked = draw_history_controls(palette_, frame_.undo_label, frame_.redo_label, history_enabled);
    if (clicked == HISTORY_UNDO) set_history_action(-1);
    if (clicked == HISTORY_REDO) set_history_action(1);

    ImFont* heading = fonts_.get(velto_ui::typography::TextStyle::Heading);
    const float size = velto_ui::typography::text_style_size(velto_ui::typography::TextStyle::Heading);
    const ImVec2 extent = heading->CalcTextSizeA(size, area.width(), area.width(), frame_.engine_name.c_str());
    const ImVec2 centre((area.min.x + area.max.x) * 0.5f, (area.min.y + area.max.y) * 0.5f);
    ImGui::GetWindowDrawList()->AddText(heading, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f),
                                        palette_.text, frame_.engine_name.c_str(), nullptr, area.width());
}

std::optional<std::string> Editor::edit_selected() { return std::nullopt; }

std::optional<std::string> Editor::step_target(int /*direction*/) { return std::nullopt; }

} // namespace harmel::editor
