// The scale editor's dense rows: note count and paging, period, reference choice, the note grid and
// the mapping row with its equal-division popup.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <imgui.h>

#include "editor/number_text.hpp"
#include "editor/rendering/icons.hpp"
#include "editor/rendering/scale_diagram.hpp"
#include "editor/scale_edit_model.hpp"
#include "editor/scale_editor_parts.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

namespace {

// Widths in ImGui layout units. The count buttons use SMALL_BUTTON + 4. The grid's remove and
// insert buttons use exactly SMALL_BUTTON, so the insert button can sit at the cell's right edge
// minus this width.
constexpr float SMALL_BUTTON = 14.0f;
constexpr float ROW_LABEL_WIDTH = 18.0f;
constexpr float NOTE_FIELD_WIDTH = 52.0f;
constexpr float PERIOD_FIELD_WIDTH = 48.0f;
constexpr float KEY_FIELD_WIDTH = 32.0f;
// Side of the square comparison diagram, and also the smallest height draw_note_row gives its row.
constexpr float STRIP_SIZE = 24.0f;
constexpr float EQUAL_POPUP_WIDTH = 230.0f;
// The same id both opens and begins the popup, so both calls must use this constant.
constexpr const char* EQUAL_POPUP = "edit-equal-division";

// Moves the cursor so the text ends at x + width. With width 18 and text 7 wide, it shifts by 11.
// Text wider than width is clamped to no shift, so it starts at x and runs past the right edge.
void right_aligned_label(const char* text, float width) {
    const float x = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(x + std::max(width - ImGui::CalcTextSize(text).x, 0.0f));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
}

// The id is pushed so that buttons with the same glyph in one ID scope stay distinct. The tooltip
// is attached after EndDisabled, and item_tooltip also shows over disabled items. A click only
// counts when the button is enabled.
bool glyph_button(const char* glyph, const char* id, bool enabled, const char* tooltip, float width = 0.0f) {
    ImGui::BeginDisabled(!enabled);
    ImGui::PushID(id);
    const bool clicked = ImGui::Button(glyph, ImVec2(width, 0.0f));
    ImGui::PopID();
    ImGui::EndDisabled();
    item_tooltip(tooltip);
    return clicked && enabled;
}

// Remove needs more than one note, so the root can never be removed from here. Add stops at
// MAX_NOTES. Paging controls only appear when the notes need more than one page.
void note_count_controls(ScaleEdit& edit) {
    const std::size_t count = edit.draft.notes.size();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(note_count_label(count).c_str());
    item_tooltip("Includes the root. The period is the repeat point, not another note.");
    ImGui::SameLine(0.0f, 4.0f);
    if (glyph_button("\xE2\x88\x92", "remove-last", count > 1, "Remove the last note before the repeat point",
                     SMALL_BUTTON + 4.0f)) {
        remove_last_note(edit);
    }
    ImGui::SameLine(0.0f, 2.0f);
    if (glyph_button("+", "add-last", count < harmel_core::MAX_NOTES, "Add a note before the repeat point",
                     SMALL_BUTTON + 4.0f)) {
        add_last_note(edit);
    }
    // The size is read again after a possible add or remove, so the page count already reflects
    // this frame's change.
    const std::size_t pages = page_count(edit.draft.notes.size());
    if (pages <= 1) return;
    ImGui::SameLine();
    // Decrementing only when page > 0 keeps the unsigned page from wrapping below zero.
    if (glyph_button("\xE2\x80\xB9", "previous-page", edit.page > 0, "Previous page")) --edit.page;
    ImGui::SameLine(0.0f, 4.0f);
    // Pages are zero-based internally and shown one-based: page 0 of 3 reads "1/3".
    const std::string label = std::to_string(edit.page + 1) + "/" + std::to_string(pages);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.c_str());
    item_tooltip("Interval page");
    ImGui::SameLine(0.0f, 4.0f);
    // Next stops at page pages - 1, so page stays within [0, pages - 1].
    if (glyph_button("\xE2\x80\xBA", "next-page", edit.page + 1 < pages, "Next page")) ++edit.page;
}

// The period is the last entry of draft.notes, so notes must not be empty when this runs.
void period_field(ScaleEdit& edit) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Period");
    ImGui::SameLine(0.0f, 4.0f);
    double period = edit.draft.notes.back();
    const double lowest = 1.0;
    const double highest = harmel_core::MAX_PERIOD_CENTS;
    ImGui::SetNextItemWidth(PERIOD_FIELD_WIDTH);
    const std::string shown = period_field_text(edit.draft);
    const FieldText own{shown, &edit.typing};
    // Dragging moves one cent per step, clamped to [1, MAX_PERIOD_CENTS]. The FieldText ties the
    // visible text to edit.typing, which type_period reads.
    const NumberEdit changed = drag_number("##period", period, 1.0f, lowest, highest, {6, " c", true}, &own);
    // A drag writes the new value straight back into the draft. Typed text is handed on separately
    // to type_period below.
    if (changed) edit.draft.notes.back() = period;
    if (changed.text_entered) type_period(edit, edit.typing);
    // The tooltip is built from notes.back() after the write-back, so it reflects this frame's
    // edit.
    if (ImGui::IsItemHovered()) velto_ui::chrome::tooltip("%s", period_tooltip(edit.draft.notes.back()).c_str());
}

// Builds two selectables, Root and Equal, after the Δ-style label, separated by a bar. Clicking
// one sets edit.reference_mode, which grid_cell uses to convert shown values.
void reference_choice(ScaleEdit& edit, const editor_theme::Palette& palette) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("\xCE\x94");
    item_tooltip("Show each value as a difference from the selected reference.");
    const auto choice = [&](const char* label, ReferenceMode mode, const char* tooltip) {
        ImGui::SameLine(0.0f, 4.0f);
        const bool selected = edit.reference_mode == mode;
        // The text colour would vanish on the selection fill in both themes; the base colour contrasts.
        if (selected) ImGui::PushStyleColor(ImGuiCol_Text, palette.base);
        // Passing the label's text size keeps the selectable from stretching across the rest of
        // the row.
        if (ImGui::Selectable(label, selected, 0, ImGui::CalcTextSize(label))) edit.reference_mode = mode;
        if (selected) ImGui::PopStyleColor();
        item_tooltip(tooltip);
    };
    choice("Root", ReferenceMode::Root, "Distance from the root, in cents.");
    ImGui::SameLine(0.0f, 4.0f);
    ImGui::TextUnformatted("|");
    choice("Equal", ReferenceMode::Equal,
           "Deviation from equal spacing across this period and note count, in cents.");
}

// One grid cell: the row's number, its value (or the root's fixed text), "×" and "+".
void grid_cell(ScaleEdit& edit, std::size_t row, EditRequests& requests) {
    // The row index scopes "##value" and "remove", so every row's widgets get distinct ids.
    ImGui::PushID(static_cast<int>(row));
    const std::string number = std::to_string(row + 1);
    right_aligned_label(number.c_str(), ROW_LABEL_WIDTH);
    ImGui::SameLine(0.0f, 3.0f);
    // Row 0 is the root. It shows fixed text and has no field and no remove button, so the grid
    // can never remove it.
    if (row == 0) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Root \xC2\xB7 0");
    } else {
        double shown = shown_value(edit.draft, edit.reference_mode, row);
        ImGui::SetNextItemWidth(NOTE_FIELD_WIDTH);
        const std::string text = note_field_text(edit.draft, edit.reference_mode, row);
        const FieldText own{text, &edit.typing};
        // The field accepts any value at a 0.1 drag step. The value is relative to the reference
        // mode, and set_shown_value converts it back into the draft.
        const NumberEdit changed = drag_number("##value", shown, 0.1f, -HUGE_VAL, HUGE_VAL, {3, ""}, &own);
        if (changed) set_shown_value(edit.draft, edit.reference_mode, row, shown);
        if (changed.text_entered) type_note(edit, row, edit.typing);
        if (ImGui::IsItemHovered())
            velto_ui::chrome::tooltip("%s", note_field_tooltip(edit.draft, row).c_str());
        ImGui::SameLine(0.0f, 1.0f);
        // Removal is only recorded in requests, not applied, so the grid loop keeps iterating over
        // unchanged rows. If several rows are clicked in one frame, the last one wins.
        if (glyph_button("\xC3\x97", "remove", true, "Remove this note", SMALL_BUTTON)) requests.remove_row = row;
    }
    ImGui::PopID();
}

} // namespace

// Converts the validated scale's prepared data into a ScaleShape and draws it as a STRIP_SIZE
// square.
void draw_comparison_strip(const harmel_core::ValidatedScale& scale, const editor_theme::Palette& palette) {
    rendering::draw_scale_compared(editor_model::ScaleShape::from_prepared(scale.prepared()), palette, false,
                                   STRIP_SIZE);
}

void draw_note_row(ScaleEdit& edit, const PanelStyle& style) {
    // The right edge and top are captured before anything is drawn, because later widgets move the
    // cursor.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const float top = ImGui::GetCursorScreenPos().y;
    // The row is as tall as the comparison strip; its controls sit on its middle.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top + 3.0f));
    const float left = ImGui::GetCursorScreenPos().x;
    note_count_controls(edit);
    ImGui::SameLine(0.0f, 12.0f);
    period_field(edit);
    ImGui::SameLine(0.0f, 12.0f);
    reference_choice(edit, *style.palette);
    ImGui::SameLine(0.0f, 8.0f);
    // Checks whether the strip still fits on this line. With right = 400 and the cursor at 380,
    // 380 + 24 exceeds 400, so the strip wraps to a new line at left, 18 units lower. Otherwise it
    // is pinned to the right edge at the row's top.
    const bool fits = ImGui::GetCursorScreenPos().x + STRIP_SIZE <= right;
    auto scale = edit.draft.validated();
    // The strip is only drawn when the draft validates. An invalid draft just leaves the row
    // without it.
    if (scale) {
        ImGui::SetCursorScreenPos(fits ? ImVec2(right - STRIP_SIZE, top) : ImVec2(left, ImGui::GetCursorScreenPos().y + 18.0f));
        draw_comparison_strip(*scale, *style.palette);
    }
    // The last item is the strip if it was drawn, otherwise the reference choice. The row is never
    // shorter than the strip.
    const float bottom = std::max(top + STRIP_SIZE, ImGui::GetItemRectMax().y);
    ImGui::SetCursorScreenPos(ImVec2(left, bottom + 4.0f));
}

// Lays the page's rows out column by column, top to bottom. A single row counter carries on across
// columns, so the rows stay continuous. Afterwards the cursor is left under the tallest column.
void draw_note_grid(ScaleEdit& edit, EditRequests& requests, float left, float width) {
    const std::size_t count = edit.draft.notes.size();
    // page_rows gives the half-open range [first, last) of rows on the current page.
    const auto [first, last] = page_rows(edit.page, count);
    const std::size_t rows = last - first;
    const float gap = column_gap(width);
    const float top = ImGui::GetCursorScreenPos().y;
    // Computed once before the loop. Inserts are only requested in this frame, so the count cannot
    // change mid-loop.
    const bool can_insert = count < harmel_core::MAX_NOTES;
    ImGui::PushID("edit-degrees");
    std::size_t row = first;
    std::size_t tallest = 0;
    for (std::size_t column = 0; column < GRID_COLUMNS; ++column) {
        const std::size_t in_column = column_row_count(rows, column);
        tallest = std::max(tallest, in_column);
        // The same column formula is used in draw_mapping_row, which keeps the mapping row under
        // these columns.
        const float x = left + GRID_INSET + static_cast<float>(column) * (GRID_CELL_WIDTH + gap);
        for (std::size_t k = 0; k < in_column; ++k, ++row) {
            const float y = top + static_cast<float>(k) * (GRID_CELL_HEIGHT + 1.0f);
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            grid_cell(edit, row, requests);
            // "+" closes every cell at the same place, so the column reads as a column.
            ImGui::SetCursorScreenPos(ImVec2(x + GRID_CELL_WIDTH - SMALL_BUTTON, y));
            // grid_cell pops its row id before returning, so the row is pushed again to keep each
            // "insert" distinct. Row 0 also gets an insert button.
            ImGui::PushID(static_cast<int>(row));
            if (glyph_button("+", "insert", can_insert, "Insert a note after this one, halfway to the next pitch",
                             SMALL_BUTTON)) {
                requests.insert_row = row;
            }
            ImGui::PopID();
        }
    }
    ImGui::PopID();
    ImGui::SetCursorScreenPos(
        ImVec2(left, top + static_cast<float>(tallest) * (GRID_CELL_HEIGHT + 1.0f) + 4.0f));
}

// Places the root key, reference key and equal-scale controls under grid columns 0, 1 and 2, at a
// fixed row height of 18.
void draw_mapping_row(ScaleEdit& edit, const PanelStyle& style, float left, float width) {
    const float gap = column_gap(width);
    const float top = ImGui::GetCursorScreenPos().y;
    const auto cell = [&](std::size_t column) {
        ImGui::SetCursorScreenPos(
            ImVec2(left + GRID_INSET + static_cast<float>(column) * (GRID_CELL_WIDTH + gap), top));
    };
    const auto key_field = [](const char* id, std::int32_t& value, std::int32_t lowest, std::int32_t highest,
                              const char* label) {
        ImGui::SetNextItemWidth(KEY_FIELD_WIDTH);
        double key = value;
        // Integer keys are edited as doubles and rounded to the nearest integer on change. The
        // root key spans 0–127 and the reference key −256–255.
        if (drag_number(id, key, 0.2f, lowest, highest, {0, ""})) value = static_cast<std::int32_t>(std::lround(key));
        ImGui::SameLine(0.0f, 4.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
    };
    cell(0);
    key_field("##root-key", edit.draft.root_note, 0, 127, "Root key");
    cell(1);
    key_field("##reference-key", edit.draft.reference_note, -256, 255, "Reference");
    cell(2);
    if (ImGui::Button("Equal scale\xE2\x80\xA6")) ImGui::OpenPopup(EQUAL_POPUP);
    // The reset icon only appears when offers_default_mapping allows it for the draft.
    if (offers_default_mapping(edit.draft)) {
        ImGui::SameLine(0.0f, 4.0f);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.5f);
        if (rendering::sized_icon("edit-default-mapping", rendering::IconKind::CircularArrows, false, 16.0f,
                                  "Use default mapping \xC2\xB7 discard the imported keyboard mapping",
                                  *style.palette)
                .clicked) {
            use_default_mapping(edit);
        }
    }
    // Width is fixed and a height of 0 lets ImGui fit the popup to its content. The size is set
    // every frame before BeginPopup so it applies whenever the popup is open.
    ImGui::SetNextWindowSize(ImVec2(EQUAL_POPUP_WIDTH, 0.0f));
    if (ImGui::BeginPopup(EQUAL_POPUP)) {
        // A wrap position of 0 wraps at the popup's right edge.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted("Replaces every interval and resets keyboard mapping.");
        ImGui::PopTextWrapPos();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Notes");
        ImGui::SameLine();
        const std::size_t lowest = 1;
        const std::size_t highest = harmel_core::MAX_NOTES;
        ImGui::SetNextItemWidth(60.0f);
        double count = static_cast<double>(edit.division_count);
        // The division count is clamped to [1, MAX_NOTES] and rounded to the nearest whole count
        // on change.
        if (drag_number("##division-count", count, 0.2f, static_cast<double>(lowest), static_cast<double>(highest),
                        {0, ""}))
            edit.division_count = static_cast<std::size_t>(std::llround(count));
        // Replace applies the division and closes the popup in the same frame.
        if (ImGui::Button("Replace")) {
            replace_with_equal_division(edit);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // The cursor moves to the 18-unit row height plus a 4-unit gap, whatever the popup drew.
    ImGui::SetCursorScreenPos(ImVec2(left, top + 18.0f + 4.0f));
}

} // namespace harmel::editor
