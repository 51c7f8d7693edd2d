/*
 * Shows the latest status message in a thin strip above the footer, in an ImGui window of its own,
 * while less than STATUS_LINE_TIME has passed since its `shown_at` stamp. draw_status_line both
 * reads and writes that stamp: hovering renews it each frame, and a click sets it to the clock's
 * epoch, so status_line_shown turns false while the message itself stays.
 */
#include "editor/status_line.hpp"

#include <cfloat>
#include <string>

#include <imgui.h>

#include "editor/footer.hpp"
#include "editor/text_fit.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

namespace {
constexpr float MARGIN = 12.0f; // the main area's side margins
constexpr float PADDING = 8.0f; // text inset from the strip's left and right
constexpr float TEXT_SIZE = 11.0f;
} // namespace

ImU32 status_colour(const editor_theme::Palette& palette, editor_model::StatusMessage::Kind kind) {
    return kind == editor_model::StatusMessage::Kind::Error ? palette.error : palette.muted;
}

bool status_line_shown(const std::optional<editor_model::StatusMessage>& message,
                       std::chrono::steady_clock::time_point now) {
    // A stamp later than `now` also hides the line; the epoch stamp set by a click is far older
    // than six seconds.
    return message.has_value() && now >= message->shown_at && now - message->shown_at < STATUS_LINE_TIME;
}

velto_ui::layout::Rect status_line_rect(const velto_ui::layout::Rect& root) {
    // One pixel of gap is left between the strip and the footer.
    const float bottom = root.max.y - FOOTER_HEIGHT - 1.0f;
    return {ImVec2(root.min.x + MARGIN, bottom - STATUS_LINE_HEIGHT), ImVec2(root.max.x - MARGIN, bottom)};
}

void draw_status_line(std::optional<editor_model::StatusMessage>& message,
                      const velto_ui::layout::Rect& strip, const editor_theme::Palette& palette,
                      const velto_ui::typography::Fonts& fonts) {
    const auto now = std::chrono::steady_clock::now();
    // Nothing is begun or pushed on the hidden path, so the pushes and pops below stay paired.
    if (!status_line_shown(message, now)) return;
    // A window of its own, above the panels, so that it takes the pointer from what it covers.
    ImGui::SetNextWindowPos(strip.min);
    ImGui::SetNextWindowSize(ImVec2(strip.width(), strip.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize,
                        ImVec2(1, 1)); // the line is lower than a window's minimum
    // Transparent window background: the rounded panel fill drawn below is the strip's only
    // background.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
    ImGui::Begin(STATUS_LINE_ID, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    const ImU32 colour = status_colour(palette, message->kind);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.AddRectFilled(strip.min, strip.max, palette.panel, 4.0f);
    list.AddRect(strip.min, strip.max, colour, 4.0f, 0, 1.0f);
    ImFont* font = font_for_size(fonts, TEXT_SIZE);
    const float room = strip.width() - 2.0f * PADDING;
    // The room excludes the padding on both sides; a cut text is what makes the hover tooltip show
    // the whole message.
    const std::string shown = ellipsize(*font, TEXT_SIZE, message->text, room);
    // Height of the text actually drawn, used to centre it vertically in the strip.
    const float text_height = font->CalcTextSizeA(TEXT_SIZE, FLT_MAX, 0.0f, shown.c_str()).y;
    list.AddText(font, TEXT_SIZE,
                 ImVec2(strip.min.x + PADDING, strip.min.y + (strip.height() - text_height) * 0.5f), colour,
                 shown.c_str());
    ImGui::SetCursorScreenPos(strip.min);
    // An invisible button over the whole strip gives it both its click and its hover.
    const bool clicked = ImGui::InvisibleButton("dismiss", ImVec2(strip.width(), strip.height()));
    if (ImGui::IsItemHovered()) {
        message->shown_at = now; // kept while read
        if (shown != message->text) velto_ui::chrome::tooltip("%s", message->text.c_str());
    }
    if (clicked) message->shown_at = {}; // gone from the line; the about menu still has it
    ImGui::End();
    ImGui::PopStyleColor();
    // Three style variables were pushed above: padding, border size and minimum size.
    ImGui::PopStyleVar(3);
}

} // namespace harmel::editor
