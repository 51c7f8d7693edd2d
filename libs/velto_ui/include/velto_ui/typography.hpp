#pragma once
// Fonts and text styles: the Ubuntu Regular font first, Dear ImGui's default font behind it.

#include <array>
#include <cstddef>
#include <span>

#include <imgui.h>

struct ImGuiContext;

namespace velto_ui::typography {

enum class TextStyle { Body, Button, Small, Heading, Monospace };
inline constexpr std::size_t TEXT_STYLE_COUNT = 5;

// Size in points of each text style.
float text_style_size(TextStyle style);

// One font per text style, plus the large face of the resize overlay (36 points).
struct Fonts {
    std::array<ImFont*, TEXT_STYLE_COUNT> styles{};
    ImFont* display = nullptr;
    float rasterization_scale = 1.0f;

    ImFont* get(TextStyle style) const { return styles[static_cast<std::size_t>(style)]; }
};

// Rebuilds the context's font atlas: "Ubuntu-Regular" (from `ubuntu_regular`, which must stay alive
// as long as the atlas) at every text-style size, then ImGui's default font. Glyphs are rasterised at
// `rasterization_scale` times their size and drawn at their size, so text stays sharp when the window
// is zoomed. The caller builds the atlas texture afterwards.
Fonts install_fonts(ImGuiContext& context, std::span<const unsigned char> ubuntu_regular,
                    float rasterization_scale = 1.0f);

// Makes the body style the default text of the context.
void apply_text_styles(ImGuiContext& context, const Fonts& fonts);

} // namespace velto_ui::typography
