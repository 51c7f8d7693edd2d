#include "editor/midi_port_status.hpp"

#include <imgui.h>

#include "editor/connection_details.hpp"

namespace harmel::editor {

void draw_midi_port_status(const std::string& line, const editor_theme::Palette& palette) {
    if (line.empty()) return;
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Separator, palette.divider);
    ImGui::Separator();
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, palette.muted);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + CONNECTION_WIDTH);
    ImGui::TextUnformatted(line.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

} // namespace harmel::editor
