/*
 * Splits a horizontal span into equal columns with a fixed gap and gives the rectangle of one
 * column at a chosen top and height; each function throws std::logic_error when its precondition
 * fails.
 */
#include "velto_ui/layout.hpp"

#include <stdexcept>

namespace velto_ui::layout {

Columns Columns::equal(unsigned count, float left, float total_width, float gap) {
    if (!(count > 0 && gap >= 0.0f && total_width >= gap * static_cast<float>(count - 1))) {
        throw std::logic_error(
            "assertion failed: count > 0 && gap >= 0.0 && total_width >= gap * (count - 1) as f32");
    }
    // Four columns over 100 with a gap of 4 are (100 - 3 * 4) / 4 = 22 wide, so column 2 starts at
    // left + 2 * 26.
    float width = (total_width - gap * static_cast<float>(count - 1)) / static_cast<float>(count);
    return Columns{count, left, width, gap};
}

Rect Columns::cell(unsigned column, float top, float height) const {
    if (!(column < count)) throw std::logic_error("assertion failed: column < self.count");
    float x = left + static_cast<float>(column) * (column_width + gap);
    return Rect{ImVec2(x, top), ImVec2(x + column_width, top + height)};
}

} // namespace velto_ui::layout
