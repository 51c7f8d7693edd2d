/*
 * Builds the dark and light palettes and an ImGui style from them. style_for starts from ImGui's
 * default style and its stock dark or light colours, overrides most colours with the palette, then
 * sets borders, rounding, spacing and scroll-bar sizes. apply_theme writes that style into a given
 * context and makes the previously current context current again.
 */
#include "velto_ui/theme.hpp"

#include <algorithm>
#include <cmath>

namespace velto_ui::theme {

ImVec4 to_vec4(ImU32 colour) { return ImGui::ColorConvertU32ToFloat4(colour); }

ImU32 scaled(ImU32 colour, float factor) {
    auto channel = [&](int shift) {
        // All four channels, alpha included, are multiplied, rounded and clamped: a channel of
        // 0x80 becomes 192 with factor 1.5 and 255 with factor 3.
        float value = std::round(static_cast<float>((colour >> shift) & 0xFF) * factor);
        return static_cast<ImU32>(std::clamp(value, 0.0f, 255.0f));
    };
    return (channel(IM_COL32_R_SHIFT) << IM_COL32_R_SHIFT) | (channel(IM_COL32_G_SHIFT) << IM_COL32_G_SHIFT) |
           (channel(IM_COL32_B_SHIFT) << IM_COL32_B_SHIFT) | (channel(IM_COL32_A_SHIFT) << IM_COL32_A_SHIFT);
}

Colors colors(bool dark) {
    if (dark) {
        return Colors{rgb(0xEEEEE8), rgb(0xA7AAA1), rgb(0x202220), rgb(0x171817),
                      rgb(0x30332F), rgb(0x3A3D38), rgb(0x5BAACF)};
    }
    return Colors{rgb(0x161715), rgb(0x4A4D46), rgb(0xF6F6F2), rgb(0xD7D9D3),
                  rgb(0xC5C9C0), rgb(0xAEB3AA), rgb(0x123797)};
}

namespace {
ImVec4 with_alpha(ImU32 colour, float alpha) {
    ImVec4 v = to_vec4(colour);
    // Only alpha is replaced; the red, green and blue of the palette colour stay.
    v.w = alpha;
    return v;
}
} // namespace

void style_for(ImGuiStyle& style, bool dark) {
    // Resetting first keeps sizes and colours from an earlier theme or caller from surviving a
    // theme change.
    style = ImGuiStyle();
    if (dark) {
        // The stock colours cover every slot not overridden below.
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    const Colors c = colors(dark);
    ImVec4* col = style.Colors;
    col[ImGuiCol_Text] = to_vec4(c.text);
    col[ImGuiCol_TextDisabled] = to_vec4(c.muted);
    col[ImGuiCol_WindowBg] = to_vec4(c.panel);
    col[ImGuiCol_ChildBg] = to_vec4(c.panel);
    col[ImGuiCol_PopupBg] = to_vec4(c.panel);
    col[ImGuiCol_Border] = to_vec4(c.border);
    col[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    // Inactive widgets sit on the field colour; hovered and pressed ones on the faint background.
    col[ImGuiCol_FrameBg] = to_vec4(c.field);
    col[ImGuiCol_FrameBgHovered] = to_vec4(c.hover);
    col[ImGuiCol_FrameBgActive] = to_vec4(c.hover);
    col[ImGuiCol_Button] = to_vec4(c.field);
    col[ImGuiCol_ButtonHovered] = to_vec4(c.hover);
    col[ImGuiCol_ButtonActive] = to_vec4(c.hover);
    col[ImGuiCol_Header] = to_vec4(c.selection);
    col[ImGuiCol_HeaderHovered] = to_vec4(c.hover);
    col[ImGuiCol_HeaderActive] = to_vec4(c.hover);
    col[ImGuiCol_TextSelectedBg] = to_vec4(c.selection);
    col[ImGuiCol_Separator] = to_vec4(c.border);
    col[ImGuiCol_SeparatorHovered] = to_vec4(c.text);
    col[ImGuiCol_SeparatorActive] = to_vec4(c.text);
    col[ImGuiCol_TableRowBgAlt] = to_vec4(c.hover);
    col[ImGuiCol_CheckMark] = to_vec4(c.text);
    col[ImGuiCol_SliderGrab] = to_vec4(c.muted);
    col[ImGuiCol_SliderGrabActive] = to_vec4(c.text);
    // Solid scroll bars: handle in the foreground colour, track invisible at rest.
    col[ImGuiCol_ScrollbarBg] = with_alpha(c.field, 0.0f);
    col[ImGuiCol_ScrollbarGrab] = with_alpha(c.text, 0.65f);
    col[ImGuiCol_ScrollbarGrabHovered] = with_alpha(c.text, 0.85f);
    col[ImGuiCol_ScrollbarGrabActive] = with_alpha(c.text, 1.0f);

    style.WindowBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 1.0f;
    style.WindowRounding = 6.0f;
    style.PopupRounding = 6.0f;
    style.ItemSpacing = ImVec2(8.0f, 6.0f);
    style.FramePadding = ImVec2(7.0f, 4.0f);
    // The scroll bar is 6 points wide, with a grab half as rounded as that width.
    style.ScrollbarSize = 6.0f;
    style.GrabMinSize = 12.0f;
    style.ScrollbarRounding = 3.0f;
}

void apply_theme(ImGuiContext& context, bool dark) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // ImGui::GetStyle() works on the current context, so the target is made current just for this
    // call.
    ImGui::SetCurrentContext(&context);
    style_for(ImGui::GetStyle(), dark);
    ImGui::SetCurrentContext(previous);
}

} // namespace velto_ui::theme
