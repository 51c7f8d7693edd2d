#include <algorithm>

#include <imgui.h>

#include "editor/editor.hpp"

namespace harmel::editor {

namespace {
constexpr float IDEAS_WIDTH = 240.0f;
constexpr float GAP = 2.0f;
} // namespace

void Editor::playing_ideas(const std::string& hint) {
    if (hint.empty()) return;
    ImGui::PushFont(fonts_.get(velto_ui::typography::TextStyle::Body));
    // The toggle only changes the preference in memory; the next save of the preferences writes it.
    if (ImGui::Button("Playing ideas")) preferences.view.listening_ideas = !preferences.view.listening_ideas;
    const ImVec2 button_min = ImGui::GetItemRectMin();
    const ImVec2 button_max = ImGui::GetItemRectMax();
    if (preferences.view.listening_ideas) {
        // A floating window rather than a toolkit popup: it stays open while the preference says so, and
        // does not count as an open popup, which would block Escape and the undo shortcuts.
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const float x = std::clamp(button_min.x, 0.0f, std::max(display.x - IDEAS_WIDTH, 0.0f));
        // Below the button, or above it when the window ends too soon (the button sits low in the panel).
        const ImGuiStyle& style = ImGui::GetStyle();
        const float text_height =
            ImGui::CalcTextSize(hint.c_str(), nullptr, false, IDEAS_WIDTH - 2.0f * style.WindowPadding.x).y;
        const float height = text_height + 2.0f * style.WindowPadding.y;
        const bool above = button_max.y + GAP + height > display.y && button_min.y - GAP - height >= 0.0f;
        ImGui::SetNextWindowPos(ImVec2(x, above ? button_min.y - GAP - height : button_max.y + GAP));
        ImGui::SetNextWindowSize(ImVec2(IDEAS_WIDTH, 0.0f));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, palette_.panel);
        ImGui::PushStyleColor(ImGuiCol_Border, palette_.border);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
        ImGui::Begin("playing-ideas", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
        // Wrap at the box's own width: with automatic sizing, a wrap at the content edge would let the
        // first long line widen the box past the window's right edge.
        ImGui::PushTextWrapPos(IDEAS_WIDTH - style.WindowPadding.x);
        ImGui::TextUnformatted(hint.c_str());
        ImGui::PopTextWrapPos();
        ImGui::End();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(2);
    }
    ImGui::PopFont();
}

} // namespace harmel::editor
