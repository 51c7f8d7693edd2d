#pragma once
// The editor's palette: thirteen named colours for the light and the dark theme.

#include <imgui.h>

namespace harmel::editor_theme {

struct Palette {
    ImU32 base;
    ImU32 panel;     // background of the main area
    ImU32 text;      // normal text, footer values
    ImU32 muted;     // labels, secondary text
    ImU32 border;    // strokes and frames
    ImU32 field;
    ImU32 hover;     // hovered fills
    ImU32 accent;    // highlights, the morph progress bar
    ImU32 error;     // errors and warnings
    ImU32 selection;
    ImU32 row;
    ImU32 row_alt;
    ImU32 divider;
};

Palette palette(bool dark);

// Compact style for dense rows, for the rest of the scope that holds it: text at 11 points in `font`,
// 1 point of vertical item spacing and button padding, and rows at least 18 points high.
class [[nodiscard]] CompactRows {
public:
    explicit CompactRows(ImFont* font);
    ~CompactRows();
    CompactRows(const CompactRows&) = delete;
    CompactRows& operator=(const CompactRows&) = delete;

private:
    bool pushed_font_ = false;
};
inline constexpr float COMPACT_TEXT_SIZE = 11.0f;
inline constexpr float COMPACT_ROW_HEIGHT = 18.0f;
CompactRows compact_rows(ImFont* font);

} // namespace harmel::editor_theme
