/*
 * Draws the host's port line in muted text under a palette-coloured divider, wrapped at the
 * connection details' width; an empty line draws nothing, not even the divider.
 */
#include "editor/midi_port_status.hpp"

#include <imgui.h>

namespace harmel::editor {

void draw_midi_port_status(const std::string& line, const editor_theme::Palette& palette) {
    if (line.empty()) return;
    constexpr float WIDTH = 400.0f; // the connection details' width
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Separator, palette.divider);
    ImGui::Separator();
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, palette.muted);
    // The wrap position is absolute in the window, so it is set from the current cursor x.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + WIDTH);
    ImGui::TextUnformatted(line.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

} // namespace harmel::editor
