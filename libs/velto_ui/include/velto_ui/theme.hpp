#pragma once
// The maker's light and dark looks, applied over Dear ImGui's stock styles.

#include <cstdint>

#include <imgui.h>

struct ImGuiContext;

namespace velto_ui::theme {

// Opaque colour from 0xRRGGBB.
constexpr ImU32 rgb(std::uint32_t hex) {
    return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 0xFF);
}
ImVec4 to_vec4(ImU32 colour);
// The colour with all four channels multiplied by `factor`, rounded and clamped to 255.
ImU32 scaled(ImU32 colour, float factor);

// The colours that the shared chrome (header, about menu, grip overlay) needs from the theme.
struct Colors {
    ImU32 text;
    ImU32 muted;
    ImU32 panel;   // window and panel fill
    ImU32 field;   // text fields, inactive widgets (extreme background)
    ImU32 hover;   // hovered and pressed widgets (faint background)
    ImU32 border;
    ImU32 selection;
};
Colors colors(bool dark);

// Replaces the context's style by the stock light or dark one with the maker's overrides.
void apply_theme(ImGuiContext& context, bool dark);
// The same on a style value, for callers that keep a style of their own.
void style_for(ImGuiStyle& style, bool dark);

} // namespace velto_ui::theme
