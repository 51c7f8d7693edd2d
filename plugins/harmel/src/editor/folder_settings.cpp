/*
 * Draws the library folder dialog and checks the typed folder. The field edits folder_text; Apply
 * stores the path only when folder_from_text accepts it, then saves the preferences and queues a
 * rescan. A relative path becomes the status message, which is shown in the error colour below the
 * field until an accepted path answers it.
 */
#include "editor/folder_settings.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "editor/desktop_open.hpp"
#include "editor/editor.hpp"
#include "editor/rendering/icons.hpp"

namespace harmel::editor {

namespace {
constexpr float DIALOG_WIDTH = 350.0f;
constexpr float CLOSE_ICON = 23.0f;
} // namespace

// Only absoluteness is checked, not whether the folder exists; empty text is not absolute and is
// rejected.
std::expected<std::filesystem::path, std::string> folder_from_text(std::string_view text) {
    std::filesystem::path folder(text);
    if (!folder.is_absolute()) return std::unexpected(std::string(FOLDER_NOT_ABSOLUTE));
    return folder;
}

bool Editor::show_folder_settings() {
    bool close = false;
    const ImVec2 top = ImGui::GetCursorPos();
    ImGui::PushFont(fonts_.get(velto_ui::typography::TextStyle::Heading));
    ImGui::TextUnformatted("Library folder");
    ImGui::PopFont();
    const ImVec2 after_title = ImGui::GetCursorPos();
    // The close icon sits at the dialog's right edge on the title's line.
    ImGui::SetCursorPos(ImVec2(top.x + DIALOG_WIDTH - CLOSE_ICON, top.y));
    if (rendering::sized_icon("close-settings", rendering::IconKind::Cross, false, CLOSE_ICON,
                              "Close (Escape)", palette_)
            .clicked) {
        close = true;
    }
    // Continues below whichever ends lower, the title or the icon plus 4 points.
    ImGui::SetCursorPos(ImVec2(top.x, std::max(after_title.y, top.y + CLOSE_ICON + 4.0f)));

    ImGui::TextUnformatted("User scales and matching keyboard maps");
    ImGui::SetNextItemWidth(DIALOG_WIDTH);
    ImGui::InputText("##folder-text", &folder_text);

    // The answer to a rejected path stays in sight here, not only in the about menu.
    if (status_message == FOLDER_NOT_ABSOLUTE) {
        ImGui::PushStyleColor(ImGuiCol_Text, palette_.error);
        ImGui::TextUnformatted(FOLDER_NOT_ABSOLUTE);
        ImGui::PopStyleColor();
    }
    // Apply cannot be pressed while a user command runs, so no rescan is queued during one.
    ImGui::BeginDisabled(user_job_running());
    if (ImGui::Button("Apply folder")) {
        if (auto folder = folder_from_text(folder_text)) {
            preferences.folder = std::move(*folder);
            // Clears only this message, so any other status the user has not seen stays.
            if (status_message == FOLDER_NOT_ABSOLUTE) status_message.reset(); // answered now
            save_preferences();
            enqueue(RescanCommand{});
        } else {
            status_message = folder.error();
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    // The saved folder, not the field's text: the opener shows what the library actually reads.
    if (ImGui::Button("Open folder")) open_with_desktop(preferences.folder.string());
    return close;
}

} // namespace harmel::editor
