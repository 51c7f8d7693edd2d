#include <algorithm>

#include <imgui.h>

#include "editor/editor.hpp"

namespace harmel::editor {

namespace {
constexpr float IDEAS_WIDTH = 240.0f;
constexpr float GAP = 2.0f;
constexpr float PADDING = 8.0f; // inside the box, on every side
constexpr float MARGIN = 6.0f;  // between the box and the window's edges
} // namespace

IdeasBox place_ideas_box(ImVec2 button_min, ImVec2 button_max, ImVec2 display, float left_limit,
                         const std::function<float(float)>& text_height) {
    IdeasBox box;
    const float left = std::clamp(left_limit, MARGIN, std::max(display.x - MARGIN, MARGIN));
    const float right = std::max(display.x - MARGIN, left);
    const float width = std::min(IDEAS_WIDTH, right - left);
    box.wrap_width = std::max(width - 2.0f * PADDING, 1.0f);
    const float room = std::max(display.y - 2.0f * MARGIN, 1.0f);
    const float height = std::min(text_height(box.wrap_width) + 2.0f * PADDING, room);
    const float x = std::clamp(button_min.x, left, right - width);
    // Below the button, else above it; when neither side has room, as near the button as the window allows.
    float y = button_max.y + GAP;
    if (y + height > display.y - MARGIN) {
        const float above = button_min.y - GAP - height;
        y = above >= MARGIN ? above : std::clamp(y, MARGIN, display.y - MARGIN - height);
    }
    box.min = ImVec2(x, y);
    box.max = ImVec2(x + width, y + height);
    return box;
}

void Editor::playing_ideas(const std::string& hint, float left_limit) {
    if (hint.empty()) return;
    ImGui::PushFont(fonts_.get(velto_ui::typography::TextStyle::Body));
    // The toggle only changes the preference in memory; the next save of the preferences writes it.
    if (ImGui::Button("Playing ideas")) preferences.view.listening_ideas = !preferences.view.listening_ideas;
    if (preferences.view.listening_ideas) {
        // A floating window rather than a toolkit popup: it stays open while the preference says so, and
        // does not count as an open popup, which would block Escape and the undo shortcuts.
        const IdeasBox box = place_ideas_box(
            ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::GetIO().DisplaySize, left_limit,
            [&](float wrap) { return ImGui::CalcTextSize(hint.c_str(), nullptr, false, wrap).y; });
        ImGui::SetNextWindowPos(box.min);
        ImGui::SetNextWindowSize(ImVec2(box.max.x - box.min.x, box.max.y - box.min.y));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, palette_.panel);
        ImGui::PushStyleColor(ImGuiCol_Border, palette_.border);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(PADDING, PADDING));
        ImGui::Begin("playing-ideas", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoNav);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + box.wrap_width);
        ImGui::TextUnformatted(hint.c_str());
        ImGui::PopTextWrapPos();
        ImGui::End();
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor(2);
    }
    ImGui::PopFont();
}

} // namespace harmel::editor
