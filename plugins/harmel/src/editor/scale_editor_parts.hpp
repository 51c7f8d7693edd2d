#pragma once
// The pieces the scale editor panel is drawn from. They draw at the layout cursor, change the draft
// directly where the control is a plain value, and leave structural changes as requests.

#include <optional>

#include "editor/scale_edit_state.hpp"
#include "editor_theme.hpp"
#include "velto_ui/typography.hpp"

namespace harmel::editor {

struct EditRequests {
    bool close = false;
    bool apply = false;
    bool undo = false;
    bool redo = false;
    bool toggle_audition = false;
    std::optional<std::size_t> remove_row; // grid "×"
    std::optional<std::size_t> insert_row; // grid "+"
};

struct PanelStyle {
    const editor_theme::Palette* palette = nullptr;
    const velto_ui::typography::Fonts* fonts = nullptr;
};

// Note count with "−" and "+", paging, the period field, the reference choice and the comparison strip.
void draw_note_row(ScaleEdit& edit, const PanelStyle& style);
// The page's rows in three columns, from `left` across `width`.
void draw_note_grid(ScaleEdit& edit, EditRequests& requests, float left, float width);
// Root key, reference key, the equal-division popup and the default-mapping reset, under the grid's columns.
void draw_mapping_row(ScaleEdit& edit, const PanelStyle& style, float left, float width);
// Where the comparison diagram of the validated draft goes (24 points square).
void draw_comparison_strip(const harmel_core::ValidatedScale& scale, const editor_theme::Palette& palette);

// A tooltip that also shows over disabled controls.
void item_tooltip(const char* text);

} // namespace harmel::editor
