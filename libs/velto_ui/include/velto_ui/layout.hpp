#pragma once
// Equal-width columns for grids of buttons and cells.

#include <imgui.h>

namespace velto_ui::layout {

struct Rect {
    ImVec2 min;
    ImVec2 max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

struct Columns {
    unsigned count = 1;
    float left = 0;
    float column_width = 0;
    float gap = 0;

    // Requires count > 0, gap >= 0 and total_width >= gap * (count - 1); throws std::logic_error
    // with the failed condition otherwise (a programming error of the caller).
    static Columns equal(unsigned count, float left, float total_width, float gap);
    // Requires column < count.
    Rect cell(unsigned column, float top, float height) const;
};

} // namespace velto_ui::layout
