/*
 * Draws the guide dialog with Dear ImGui. It shows a bold title with a close icon at its right,
 * the browse button for the listening guide, and then the Markdown blocks in a child area. The
 * dialog's width follows the display width. The scroll area's height comes from the text height
 * measured in the previous frame, which is kept per guide in ImGui's state storage. Clicks come
 * back in GuideResult for the caller.
 */
#include "editor/guide_view.hpp"

#include <algorithm>

#include <imgui.h>

#include "editor/rendering/icons.hpp"

namespace harmel::editor {

using velto_ui::typography::TextStyle;

namespace {

// Space left after every block, with the vertical item spacing set to zero in draw_markdown.
constexpr float BLOCK_GAP = 6.0f;
// Side of the close icon, and also the width taken off the title's wrap width.
constexpr float CLOSE_SIZE = 23.0f;

// The toolkit has one weight of the font: bold is the text drawn twice, one point apart.
void bold_text(std::string_view text, ImU32 colour, float wrap_width) {
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 extent =
        font->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
    ImDrawList& list = *ImGui::GetWindowDrawList();
    for (const float dx : {0.0f, 1.0f}) {
        list.AddText(font, size, ImVec2(at.x + dx, at.y), colour, text.data(), text.data() + text.size(),
                     wrap_width);
    }
    // Draw-list text does not move the layout cursor. The Dummy reserves the block, one point
    // wider to cover the shifted second pass.
    ImGui::Dummy(ImVec2(extent.x + 1.0f, extent.y));
}

void wrapped_text(std::string_view text) {
    // A wrap position of 0 wraps at the right edge of the current content region.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
}

// A label in the selection colour, underlined while hovered; true when clicked.
bool link(std::string_view label, std::string_view target, const editor_theme::Palette& palette) {
    // A link without a label shows its target, so it can still be seen and clicked.
    const std::string_view shown = label.empty() ? target : label;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
    // ImGui does not accept a zero-size invisible button, so an empty label and target still get
    // one point of width. Every link uses the same "##link" ID, so the PushID in draw_markdown
    // keeps them apart.
    const bool clicked = ImGui::InvisibleButton("##link", ImVec2(std::max(size.x, 1.0f), size.y));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    // The text is drawn at the position saved before the button, because the button has already
    // moved the cursor on.
    list.AddText(at, palette.selection, shown.data(), shown.data() + shown.size());
    if (hovered) {
        list.AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), palette.selection);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(target.data(), target.data() + target.size());
        ImGui::EndTooltip();
    }
    return clicked;
}

} // namespace

std::optional<std::string> draw_markdown(const std::vector<markdown::Block>& blocks,
                                         const editor_theme::Palette& palette,
                                         const velto_ui::typography::Fonts& fonts) {
    std::optional<std::string> clicked;
    // Blocks are separated by exactly BLOCK_GAP, not by the style's item spacing as well.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const markdown::Block& block = blocks[i];
        // Each block gets its own ID scope, so links in different blocks do not clash.
        ImGui::PushID(static_cast<int>(i));
        switch (block.kind) {
        case markdown::BlockKind::Heading:
            ImGui::PushFont(fonts.get(TextStyle::Heading));
            wrapped_text(block.text);
            ImGui::PopFont();
            break;
        case markdown::BlockKind::Strong:
            // The bold text wraps to whatever width is left in the window.
            bold_text(block.text, palette.text, ImGui::GetContentRegionAvail().x);
            break;
        case markdown::BlockKind::Link:
            if (link(block.text, block.target, palette)) clicked = block.target;
            break;
        case markdown::BlockKind::Paragraph:
            wrapped_text(block.text);
            break;
        }
        ImGui::PopID();
        // With zero vertical item spacing, this makes the distance between blocks exactly
        // BLOCK_GAP.
        ImGui::Dummy(ImVec2(1.0f, BLOCK_GAP));
    }
    // Pops the item spacing pushed before the loop; the push and pop must pair.
    ImGui::PopStyleVar();
    return clicked;
}

float guide_width(float content_width) {
    // A 500-point window gives 420, a 300-point window gives 268, and anything under 132 points
    // gives 100.
    return std::clamp(content_width - 32.0f, 100.0f, 420.0f);
}

GuideResult draw_guide(bool listening_guide, const std::vector<markdown::Block>& blocks,
                       const editor_theme::Palette& palette, const velto_ui::typography::Fonts& fonts) {
    GuideResult result;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float width = guide_width(display.x);
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    // The title wraps short of the close icon, so the two do not overlap.
    bold_text(listening_guide ? "Listening guide" : "Quick guide", palette.text, width - CLOSE_SIZE);
    const ImVec2 after_title = ImGui::GetCursorScreenPos();
    // Places the icon at the dialog's top right, level with the title's first line.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + width - CLOSE_SIZE, origin.y));
    if (rendering::sized_icon("close-guide", rendering::IconKind::Cross, false, CLOSE_SIZE, "Close (Escape)",
                              palette)
            .clicked) {
        result.close = true;
    }
    // Continues below whichever is lower: the wrapped title, or the close icon plus the item
    // spacing.
    ImGui::SetCursorScreenPos(
        ImVec2(origin.x, std::max(after_title.y, origin.y + CLOSE_SIZE + ImGui::GetStyle().ItemSpacing.y)));
    // A zero-height item of the full width makes the window's content as wide as the dialog, even
    // when the title is short.
    ImGui::Dummy(ImVec2(width, 0.0f));

    if (listening_guide && ImGui::Button("Browse guided scales")) {
        result.browse = true;
        result.close = true;
    }
    ImGui::Separator();

    // At most 320 points, and never taller than what the window leaves below the dialog's header:
    // the dialog must fit inside the plug-in's window, whose base height is only 350 points.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The vertical space already used, measured from the window's top to the cursor, plus the
    // bottom padding.
    const float used = ImGui::GetCursorScreenPos().y - ImGui::GetWindowPos().y + style.WindowPadding.y;
    // For example, a 350-point display with 150 used and 8-point padding leaves 184. The room
    // never drops below 60.
    const float room = std::max(display.y - used - 2.0f * style.WindowPadding.y, 60.0f);
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID measured_id = ImGui::GetID(listening_guide ? "listening-text-height" : "quick-text-height");
    // On the first show nothing is stored yet, so the measured height starts at the maximum.
    const float measured = storage.GetFloat(measured_id, GUIDE_MAX_CONTENT_HEIGHT);
    // A short text shrinks the area to its own height, and a long one scrolls.
    const float height = std::min({GUIDE_MAX_CONTENT_HEIGHT, room, measured});

    ImGui::BeginChild(GUIDE_CONTENT_ID, ImVec2(width, height), false, ImGuiWindowFlags_NoSavedSettings);
    result.open_link = draw_markdown(blocks, palette, fonts);
    const float content = ImGui::GetCursorPosY(); // the full text's height, whatever the scroll
    ImGui::EndChild();
    // The height is stored for the next frame. It is floored at 1 because ImGui reads a zero child
    // height as "fill the rest".
    storage.SetFloat(measured_id, std::max(content, 1.0f));
    return result;
}

} // namespace harmel::editor
