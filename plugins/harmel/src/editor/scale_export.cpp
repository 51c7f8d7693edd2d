// Export of the scale on show: the icon beside the edit icon, its small format menu, and the command
// it queues (the save dialog and the writing run on the worker thread).
#include <imgui.h>

#include <velto_plugin/user_storage.hpp>

#include "editor/rendering/icons.hpp"
#include "editor/scale_panel_parts.hpp"

namespace harmel::editor {

namespace {
constexpr const char* MENU_ID = "export-scale-menu";

// The dialog opens in the user's home: exports are for other programs, not for Harmel's own folder.
std::filesystem::path export_folder() {
    namespace us = velto_plugin::user_storage;
    if (auto home = us::process_env("HOME"); home && !home->empty()) return *home;
    if (auto profile = us::process_env("USERPROFILE"); profile && !profile->empty()) return *profile;
    return ".";
}
} // namespace

std::optional<ExportCommand> export_command(const ShownScale& shown, ExportFormat format,
                                            const std::filesystem::path& folder) {
    // A retained tuning without its preset, an empty slot or a preview still loading: no scale to write.
    if (!shown.scale) return std::nullopt;
    return ExportCommand{*shown.scale,
                         {folder, export_file_stem(shown.scale->preset().display_name), format},
                         {}};
}

void draw_export_control(Editor& editor, const PanelStyle& style, const ShownScale& shown, float size,
                         bool idle) {
    const bool enabled = idle && shown.scale.has_value();
    const char* tooltip = !shown.scale ? "No scale on show to export"
                          : idle       ? "Export this scale as .scl with .kbm, or as .tun"
                                       : "Export this scale (wait for the library task to finish)";
    const auto response = rendering::sized_icon("export-scale", rendering::IconKind::Export, false, size,
                                                tooltip, style.palette, enabled);
    if (response.clicked) {
        ImGui::OpenPopup(MENU_ID);
        // Below the icon, its right edge on the icon's: the bar and the scale's title stay visible.
        ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y + 2.0f),
                                ImGuiCond_Appearing, ImVec2(1.0f, 0.0f));
    }
    if (!ImGui::BeginPopup(MENU_ID)) return;
    std::optional<ExportFormat> chosen;
    if (ImGui::MenuItem("Export as .scl + .kbm\xE2\x80\xA6")) chosen = ExportFormat::Scala;
    if (ImGui::MenuItem("Export as .tun\xE2\x80\xA6")) chosen = ExportFormat::Tun;
    if (ImGui::MenuItem("Export as MIDI tuning dump (.syx)\xE2\x80\xA6")) chosen = ExportFormat::MidiDump;
    ImGui::EndPopup();
    if (!chosen) return;
    // The scale on show when the menu item was chosen, taken again: the view may have changed meanwhile.
    if (auto command = export_command(shown_scale(editor), *chosen, export_folder())) {
        const auto& parameters = editor.frame_data().parameters;
        command->published = {parameters.reference_hz, static_cast<int>(parameters.transpose)};
        editor.enqueue(std::move(*command));
    } else {
        editor.status_message = "No scale on show to export";
    }
}

} // namespace harmel::editor
