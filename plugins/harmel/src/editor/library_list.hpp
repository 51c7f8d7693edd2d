#pragma once
// The library's scale list: a scroll area of 17-point rows in which only the visible rows are laid out.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor_theme.hpp"
#include "library/library.hpp"

namespace harmel::editor {

inline constexpr float LIBRARY_ROW_HEIGHT = 17.0f;
// Payload type of a library entry dragged out of the list: the entry id as a NUL-terminated string.
inline constexpr const char* SCALE_DRAG = "scale-drag";

struct LibraryListFrame {
    const std::vector<const library::Entry*>* entries = nullptr;
    const library::Library* library = nullptr;
    const std::set<std::string>* favorites = nullptr;
    const editor_theme::Palette* palette = nullptr;
    const std::optional<std::string>* selection = nullptr;
    std::string shown_id;   // the entry on show, empty when none
    bool appending = false; // its button reads "Add" rather than "Load"
    std::string add_tooltip;
    std::optional<std::size_t> reveal_row; // scroll just enough to show this row
    bool focus_row = false;                // the revealed row takes keyboard focus
    bool scroll_to_top = false;
    float width = 0.0f;
    float height = 0.0f;
};

struct LibraryListRequests {
    std::optional<std::string> chosen;
    std::optional<std::string> added;
    std::optional<std::string> favorite_toggled;
};

// Rows [first, last) that a scroll area of `height` at `scroll` shows out of `count`.
struct RowRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
RowRange visible_rows(float scroll, float height, std::size_t count);
// The scroll offset that shows `row` with the least movement from `scroll`.
float scroll_to_show(float scroll, float height, std::size_t row);

LibraryListRequests draw_library_list(const LibraryListFrame& frame);

} // namespace harmel::editor
