#pragma once
// What the scale editor's controls do, as plain functions over `ScaleEdit`, so that paging, the grid's
// layout, the equal-spacing arithmetic and the effects of the buttons are testable without drawing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/scale_edit_state.hpp"
#include "harmel_core/runtime.hpp"

namespace harmel::editor {

class Editor;

inline constexpr float GRID_CELL_WIDTH = 103.0f;
inline constexpr float GRID_CELL_HEIGHT = 15.0f;
inline constexpr float GRID_INSET = 6.0f;
inline constexpr std::size_t GRID_COLUMNS = 3;

// The state the editor opens with: empty history, Root mode, page 0, the division count at the note count.
ScaleEdit open_scale_edit(const harmel_core::ValidatedScale& scale, std::size_t target_slot, bool append);

// Grid rows are the root (row 0) and the notes below the period: as many rows as notes.
std::size_t page_count(std::size_t note_count);
// Rows [first, second) of `page`.
std::pair<std::size_t, std::size_t> page_rows(std::size_t page, std::size_t note_count);
// How many of `rows` rows column `column` holds, filling columns top to bottom.
std::size_t column_row_count(std::size_t rows, std::size_t column);
// Space between the grid's columns for the available width.
float column_gap(float available_width);

// The value grid row `row` (1 or more) shows, and the note value a shown value stands for.
double shown_value(const harmel_core::Draft& draft, ReferenceMode mode, std::size_t row);
void set_shown_value(harmel_core::Draft& draft, ReferenceMode mode, std::size_t row, double shown);

// What a note field shows: a note written as a ratio shows its ratio in Root mode; otherwise the value.
std::string note_field_text(const harmel_core::Draft& draft, ReferenceMode mode, std::size_t row);
// "5/4 · 386.314 cents", "386.314 cents": the note's cents beside its own notation.
std::string note_field_tooltip(const harmel_core::Draft& draft, std::size_t row);
// What the period field shows: its ratio when written as one, else its cents.
std::string period_field_text(const harmel_core::Draft& draft);
// A typed note or period: a ratio or cents, or a refusal in the message. In Equal mode typed cents are a
// deviation from the equal step, a ratio is the note itself.
void type_note(ScaleEdit& edit, std::size_t row, std::string_view typed);
void type_period(ScaleEdit& edit, std::string_view typed);
// The message line: an error when there is one, else a notice about the notes (not an error).
struct MessageLine {
    std::string text;
    bool error = false;
};
std::optional<MessageLine> message_line(const ScaleEdit& edit);

// "12 notes"
std::string note_count_label(std::size_t note_count);
// "1 octave", "2 octaves", or the period's ratio such as "1.4983:1".
std::string period_tooltip(double period_cents);
// Labels of the draft's undo and redo controls; none where there is nothing to step to.
std::optional<std::string> draft_undo_label(const DraftHistory& history);
std::optional<std::string> draft_redo_label(const DraftHistory& history);
// The "use default mapping" control is offered while the base's keyboard mapping still applies.
bool offers_default_mapping(const harmel_core::Draft& draft);

// Button effects; each result replaces the message.
void add_last_note(ScaleEdit& edit);    // "+" of the note row: the page follows the new note
void remove_last_note(ScaleEdit& edit); // "−" of the note row
// The grid's removal, then its insertion; the division count follows the note count.
void carry_out_grid(ScaleEdit& edit, std::optional<std::size_t> remove_row, std::optional<std::size_t> insert_row);
void replace_with_equal_division(ScaleEdit& edit);
void use_default_mapping(ScaleEdit& edit);
void clamp_page(ScaleEdit& edit);
// Undo (forward false) or redo; true when a state was restored.
bool step_history(ScaleEdit& edit, bool forward);

// Keeps the audition in line with `audition_on`: the validated draft is previewed, a draft that does not
// validate stops the preview and says why.
void update_audition(ScaleEdit& edit, harmel_core::Shared& shared);
void toggle_audition(ScaleEdit& edit, harmel_core::Shared& shared);

// Closing the panel: the preview stops and the draft is dropped.
void close_scale_edit(Editor& editor);
// Escape, Cancel, the close icon or a browser tab: a draft with changes asks first (`leaving` is set),
// an unchanged one leaves at once.
void request_leave(Editor& editor, LeaveTo to);
// The answer to the question: Discard leaves as asked, Keep editing stays.
void answer_leave(Editor& editor, bool discard);
// "Discard changes to 5-limit major?"
std::string discard_question(const ScaleEdit& edit);
// Applies the draft to its slot (or a new one); on success the panel closes and the slot is shown,
// on failure the message says why and everything else stays.
void apply_scale_edit(Editor& editor);

} // namespace harmel::editor
