#include "editor_theme.hpp"

#include <algorithm>

#include "velto_ui/theme.hpp"

namespace harmel::editor_theme {

using velto_ui::theme::rgb;

Palette palette(bool dark) {
    if (dark) {
        return Palette{rgb(0x171817), rgb(0x202220), rgb(0xEEEEE8), rgb(0xA7AAA1), rgb(0x3A3D38),
                       rgb(0x171817), rgb(0x30332F), rgb(0xFFAD5C), rgb(0xEB5B46), rgb(0x5BAACF),
                       rgb(0x2A2D29), rgb(0x1A1C1A), rgb(0x343732)};
    }
    return Palette{rgb(0xE8E8E5), rgb(0xF6F6F2), rgb(0x161715), rgb(0x4A4D46), rgb(0xAEB3AA),
                   rgb(0xD7D9D3), rgb(0xC5C9C0), rgb(0xA63D05), rgb(0xB02A20), rgb(0x123797),
                   rgb(0xE1E3DD), rgb(0xA5AAA0), rgb(0xC5C9C0)};
}

CompactRows::CompactRows(ImFont* font) {
    if (font != nullptr) {
        ImGui::PushFont(font);
        pushed_font_ = true;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // ImGui has no minimum interaction height: the frame padding grows until a framed row of 11-point
    // text is 18 points high, and never drops below the 1 point of button padding.
    const float padding = std::max(1.0f, (COMPACT_ROW_HEIGHT - COMPACT_TEXT_SIZE) * 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, padding));
}

CompactRows::~CompactRows() {
    ImGui::PopStyleVar(2);
    if (pushed_font_) ImGui::PopFont();
}

CompactRows compact_rows(ImFont* font) { return CompactRows(font); }

} // namespace harmel::editor_theme
