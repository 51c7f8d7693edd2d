/*
 * Maps text styles to point sizes and fills a context's font atlas. Each distinct size gets one
 * Ubuntu font, and a 36-point display font is added too, all rasterised at size times the
 * rasterisation scale and drawn at the inverse of that scale. ImGui's default font backs every
 * slot left empty. apply_text_styles then makes the Body font the context's default.
 */
#include "velto_ui/typography.hpp"

#include <cstring>

namespace velto_ui::typography {

float text_style_size(TextStyle style) {
    switch (style) {
    case TextStyle::Body: return 14.0f;
    case TextStyle::Button: return 11.0f;
    case TextStyle::Small: return 11.0f;
    case TextStyle::Heading: return 18.0f;
    case TextStyle::Monospace: return 11.0f;
    }
    // The value for a style outside the listed cases.
    return 14.0f;
}

namespace {
constexpr float DISPLAY_SIZE = 36.0f;
// Latin-1, Greek (Δ) and the punctuation and signs the product's texts use (– − … ‹ › ≈).
const ImWchar GLYPH_RANGES[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0x2000, 0x206F, 0x2212, 0x2212, 0x2248, 0x2248, 0};

ImFont* add_ubuntu(ImFontAtlas& atlas, std::span<const unsigned char> bytes, float size, float raster) {
    ImFontConfig config;
    // The bytes are embedded in the binary: the atlas must not free them.
    config.FontDataOwnedByAtlas = false;
    // Horizontal oversampling sharpens glyph positions along a line at little atlas cost.
    config.OversampleH = 2;
    config.OversampleV = 1;
    std::strncpy(config.Name, "Ubuntu-Regular", sizeof(config.Name) - 1);
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), size * raster, &config,
                                              GLYPH_RANGES);
    // The glyphs are rasterised large and scaled back: 14 points at a scale of 2 gives 28-pixel
    // glyphs with Scale 0.5, which lay out at 14 points but stay sharp when zoomed.
    if (font != nullptr) font->Scale = 1.0f / raster;
    return font;
}
} // namespace

Fonts install_fonts(ImGuiContext& context, std::span<const unsigned char> ubuntu_regular,
                    float rasterization_scale) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(&context);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Clearing drops every earlier font, so ImFont pointers from a previous call no longer hold.
    atlas.Clear();

    Fonts fonts;
    // A non-positive scale falls back to 1.
    fonts.rasterization_scale = rasterization_scale > 0.0f ? rasterization_scale : 1.0f;
    // Fonts of equal size are shared: Button, Small and Monospace are all 11 points.
    ImFont* by_size[3] = {nullptr, nullptr, nullptr};
    const float sizes[3] = {14.0f, 11.0f, 18.0f};
    // Without font data no Ubuntu fonts are added, and every style and the display font get the
    // fallback.
    if (!ubuntu_regular.empty()) {
        for (int i = 0; i < 3; ++i) by_size[i] = add_ubuntu(atlas, ubuntu_regular, sizes[i], fonts.rasterization_scale);
        fonts.display = add_ubuntu(atlas, ubuntu_regular, DISPLAY_SIZE, fonts.rasterization_scale);
    }
    ImFont* fallback = atlas.AddFontDefault();
    for (std::size_t i = 0; i < TEXT_STYLE_COUNT; ++i) {
        float size = text_style_size(static_cast<TextStyle>(i));
        ImFont* font = nullptr;
        // Styles are matched to fonts by exact point size.
        for (int k = 0; k < 3; ++k) {
            if (sizes[k] == size) font = by_size[k];
        }
        fonts.styles[i] = font != nullptr ? font : fallback;
    }
    if (fonts.display == nullptr) fonts.display = fallback;
    ImGui::SetCurrentContext(previous);
    return fonts;
}

void apply_text_styles(ImGuiContext& context, const Fonts& fonts) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(&context);
    // The font for the Body style becomes the default for text drawn without an explicit font.
    ImGui::GetIO().FontDefault = fonts.get(TextStyle::Body);
    ImGui::SetCurrentContext(previous);
}

} // namespace velto_ui::typography
