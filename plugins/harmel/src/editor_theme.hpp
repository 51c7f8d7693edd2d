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

} // namespace harmel::editor_theme
