#pragma once
// Fitting texts into a width: one line cut with an ellipsis, or a few wrapped rows whose last is cut.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "velto_ui/typography.hpp"

namespace harmel::editor {

// `text` as it fits on one line of `width` at `size` points; cut texts end with "…".
std::string ellipsize(ImFont& font, float size, std::string_view text, float width);
// `text` wrapped at `width` into at most `max_rows` rows; when it needs more, the last row ends with "…".
std::vector<std::string> wrap_rows(ImFont& font, float size, std::string_view text, float width,
                                   std::size_t max_rows);

struct FittedBlock {
    std::string text; // the rows, joined by line breaks
    bool cut = false; // the whole text needs more rows than fit
};
// `text` wrapped at `width` into as many whole rows of `size` points as `height` holds (at least one);
// when it needs more, the last row ends with "…".
FittedBlock fit_block(ImFont& font, float size, std::string_view text, float width, float height);

// The editor's face nearest to `size` points (11 small, 14 body, 18 and more heading).
ImFont* font_for_size(const velto_ui::typography::Fonts& fonts, float size);
// A text item at `size` points in `colour`; wraps at `wrap_width` points when it is above 0. True
// while the pointer is over it.
bool sized_text(const velto_ui::typography::Fonts& fonts, float size, ImU32 colour, std::string_view text,
                float wrap_width = 0.0f);

} // namespace harmel::editor
