/*
 * Implements the scale editor's controls as plain functions over a ScaleEdit. Its Draft keeps
 * notes in cents, with the period as the last note, and grid row r (1 or more) edits notes[r - 1].
 * Each button calls a Draft operation and passes the result to set_message, then follow_note_count
 * keeps division_count and the page in step. Leaving and applying act on the Editor, whose
 * optional draft is reset when the panel closes.
 */
#include "editor/scale_edit_model.hpp"

#include <algorithm>
#include <cmath>

#include "editor/editor.hpp"
#include "editor/number_text.hpp"

namespace harmel::editor {

namespace {

void set_message(ScaleEdit& edit, const std::expected<void, std::string>& result) {
    if (result) {
        edit.message.reset();
    } else {
        edit.message = result.error();
    }
}

// A page past the end would show no rows and, with one page left, no buttons to leave it.
void follow_note_count(ScaleEdit& edit, std::size_t count_before) {
    const std::size_t count = edit.draft.notes.size();
    if (count == count_before) return;
    // Only a changed count resets division_count, so a removal plus an insertion in one frame
    // keeps the user's chosen division count.
    edit.division_count = count;
    clamp_page(edit);
}

constexpr NumberStyle NOTE_STYLE{3, ""};
constexpr NumberStyle PERIOD_STYLE{6, " c", true};

// The equally spaced position of `row` over the period: with 12 notes and a 1200 cent period, row
// 4 gives 4 * 1200 / 12 = 400.
double equal_step(const harmel_core::Draft& draft, std::size_t row) {
    const double period = draft.notes.back();
    return static_cast<double>(row) * period / static_cast<double>(draft.notes.size());
}

} // namespace

ScaleEdit open_scale_edit(const harmel_core::ValidatedScale& scale, std::size_t target_slot, bool append) {
    ScaleEdit edit{.draft = harmel_core::Draft::from_validated(scale), .history = {}, .message = {}};
    edit.target_slot = target_slot;
    edit.append = append;
    edit.division_count = edit.draft.notes.size();
    return edit;
}

std::size_t page_count(std::size_t note_count) {
    // Ceiling division with a floor of one page: 0 or 24 notes give 1 page, 25 give 2.
    return std::max<std::size_t>(1, (note_count + PAGE_SIZE - 1) / PAGE_SIZE);
}

std::pair<std::size_t, std::size_t> page_rows(std::size_t page, std::size_t note_count) {
    // Both ends are clamped to the count, so a page past the end yields an empty range; page 1 of
    // 25 notes is [24, 25).
    const std::size_t first = std::min(page * PAGE_SIZE, note_count);
    return {first, std::min(first + PAGE_SIZE, note_count)};
}

std::size_t column_row_count(std::size_t rows, std::size_t column) {
    // The first rows % GRID_COLUMNS columns take one extra row: 7 rows split into columns of 3, 2
    // and 2.
    return rows / GRID_COLUMNS + (column < rows % GRID_COLUMNS ? 1 : 0);
}

float column_gap(float available_width) {
    // The grid itself needs 2 * 6 + 3 * 103 = 321 points, and the leftover width is shared by the
    // two gaps, never below the inset. A width of 400 gives 39.5.
    const float used = 2.0f * GRID_INSET + static_cast<float>(GRID_COLUMNS) * GRID_CELL_WIDTH;
    return std::max((available_width - used) / 2.0f, GRID_INSET);
}

double shown_value(const harmel_core::Draft& draft, ReferenceMode mode, std::size_t row) {
    const double note = draft.notes[row - 1];
    // In Equal mode the field shows the deviation from the equal step: a note at 386.3 in row 4 of
    // a 12-note, 1200 cent scale shows 386.3 - 400 = -13.7.
    return mode == ReferenceMode::Equal ? note - equal_step(draft, row) : note;
}

void set_shown_value(harmel_core::Draft& draft, ReferenceMode mode, std::size_t row, double shown) {
    draft.notes[row - 1] = mode == ReferenceMode::Equal ? shown + equal_step(draft, row) : shown;
}

std::string note_field_text(const harmel_core::Draft& draft, ReferenceMode mode, std::size_t row) {
    const harmel_core::NoteText* text = draft.note_text(row - 1);
    // Equal mode always shows the numeric deviation, even for a note written as a ratio.
    if (mode == ReferenceMode::Root && text != nullptr && text->is_ratio())
        return harmel_core::note_label(*text);
    return field_text(shown_value(draft, mode, row), NOTE_STYLE);
}

std::string note_field_tooltip(const harmel_core::Draft& draft, std::size_t row) {
    const std::string cents = format_number(draft.notes[row - 1], 3) + " cents";
    const harmel_core::NoteText* text = draft.note_text(row - 1);
    const std::string value =
        text != nullptr && text->is_ratio() ? harmel_core::note_label(*text) + " \xC2\xB7 " + cents : cents;
    return value + "\nDouble-click to type a ratio such as 5/4 or cents such as 386.3";
}

std::string period_field_text(const harmel_core::Draft& draft) {
    const harmel_core::NoteText* text = draft.note_text(draft.notes.size() - 1);
    if (text != nullptr && text->is_ratio()) return harmel_core::note_label(*text);
    return field_text(draft.notes.back(), PERIOD_STYLE);
}

void type_note(ScaleEdit& edit, std::size_t row, std::string_view typed) {
    auto note = harmel_core::parse_typed_note(typed);
    if (!note) {
        edit.message = note.error();
        return;
    }
    edit.message.reset();
    // Typed cents in Equal mode are a deviation and pass through set_shown_value, so typing -13.7
    // in that row stores 386.3. A ratio, or any note in Root mode, is stored with its own notation
    // by set_note.
    if (edit.reference_mode == ReferenceMode::Equal && !note->is_ratio()) {
        set_shown_value(edit.draft, edit.reference_mode, row, note->cents);
    } else {
        edit.draft.set_note(row - 1, std::move(*note));
    }
}

void type_period(ScaleEdit& edit, std::string_view typed) {
    auto period = harmel_core::parse_typed_note(typed, PERIOD_STYLE.unit);
    // The negated range test also refuses a NaN period; any refusal leaves the draft unchanged.
    if (period && !(period->cents >= 1.0 && period->cents <= harmel_core::MAX_PERIOD_CENTS)) {
        period = std::unexpected("Keep the period between 1 and 96000 cents.");
    }
    if (!period) {
        edit.message = period.error();
        return;
    }
    edit.message.reset();
    edit.draft.set_note(edit.draft.notes.size() - 1, std::move(*period));
}

std::optional<MessageLine> message_line(const ScaleEdit& edit) {
    if (edit.message) return MessageLine{*edit.message, true};
    if (auto notice = edit.draft.notice()) return MessageLine{std::move(*notice), false};
    return std::nullopt;
}

std::string note_count_label(std::size_t note_count) { return std::to_string(note_count) + " notes"; }

std::string period_tooltip(double period_cents) {
    const double octaves = period_cents / 1200.0;
    const double whole = std::round(octaves);
    // Only a whole number of octaves, at least one, within 1e-8 is named; 0 cents or 700 cents
    // falls through to the ratio.
    if (std::abs(octaves - whole) <= 1e-8 && whole >= 1.0) {
        const auto k = static_cast<long long>(whole);
        return std::to_string(k) + (k == 1 ? " octave" : " octaves");
    }
    std::string ratio = format_number(std::exp2(octaves), 4);
    while (!ratio.empty() && ratio.back() == '0') ratio.pop_back();
    if (!ratio.empty() && ratio.back() == '.') ratio.pop_back();
    return ratio + ":1";
}

std::optional<std::string> draft_undo_label(const DraftHistory& history) {
    if (!history.can_undo()) return std::nullopt;
    return "Draft edit \xC2\xB7 Cmd+Z";
}

std::optional<std::string> draft_redo_label(const DraftHistory& history) {
    if (!history.can_redo()) return std::nullopt;
    return "Draft edit \xC2\xB7 Cmd+Shift+Z";
}

bool offers_default_mapping(const harmel_core::Draft& draft) {
    return !draft.mapping_reset && draft.base_preset.kbm_text.has_value();
}

void add_last_note(ScaleEdit& edit) {
    const auto result = edit.draft.add_note();
    set_message(edit, result);
    // The page moves to the one that holds the new last note, so a scale with 25 notes shows page
    // 1.
    if (result) edit.page = (edit.draft.notes.size() - 1) / PAGE_SIZE;
}

void remove_last_note(ScaleEdit& edit) {
    const std::size_t count = edit.draft.notes.size();
    if (count < 2) {
        // remove_note is still called with fewer than two notes so that its refusal becomes the
        // message.
        set_message(edit, edit.draft.remove_note(count)); // refused: the period stays
        return;
    }
    // Index count - 2 is the last note below the period, which sits at count - 1.
    set_message(edit, edit.draft.remove_note(count - 2));
    follow_note_count(edit, count);
}

void carry_out_grid(ScaleEdit& edit, std::optional<std::size_t> remove_row, std::optional<std::size_t> insert_row) {
    const std::size_t count = edit.draft.notes.size();
    // Row 0 is the root and has no note to remove; when both a removal and an insertion happen,
    // the insertion's result is the message that stays.
    if (remove_row && *remove_row >= 1) set_message(edit, edit.draft.remove_note(*remove_row - 1));
    if (insert_row) set_message(edit, edit.draft.insert_note(*insert_row));
    follow_note_count(edit, count);
}

void replace_with_equal_division(ScaleEdit& edit) {
    set_message(edit, edit.draft.equal_divisions(edit.division_count, edit.draft.notes.back()));
    edit.page = 0;
}

void use_default_mapping(ScaleEdit& edit) {
    edit.draft.mapping_reset = true;
    edit.draft.root_note = 60;
    edit.draft.reference_note = 69;
}

void clamp_page(ScaleEdit& edit) { edit.page = std::min(edit.page, page_count(edit.draft.notes.size()) - 1); }

bool step_history(ScaleEdit& edit, bool forward) {
    // The current state is handed to history.step, which returns the state to restore; the
    // division count, page and message then follow the restored notes.
    auto state = edit.history.step(edit.draft.state(), forward);
    if (!state) return false;
    edit.draft.restore_state(*state);
    edit.division_count = edit.draft.notes.size();
    clamp_page(edit);
    edit.message.reset();
    return true;
}

void update_audition(ScaleEdit& edit, harmel_core::Shared& shared) {
    if (!edit.audition_on) return;
    // Revalidated on each call so that the preview tracks every edit.
    auto scale = edit.draft.validated();
    if (scale) {
        shared.set_auditioning(true);
        shared.audition_prepared(*scale);
        return;
    }
    edit.message = scale.error();
    shared.stop_audition();
    edit.audition_on = false;
}

void toggle_audition(ScaleEdit& edit, harmel_core::Shared& shared) {
    if (edit.audition_on) {
        edit.audition_on = false;
        shared.stop_audition();
    } else {
        // Switching on only marks Shared as auditioning; the scale itself is sent by the next
        // update_audition.
        edit.audition_on = true;
        shared.set_auditioning(true);
    }
}

void close_scale_edit(Editor& editor) {
    editor.shared->stop_audition();
    editor.draft.reset();
}

void request_leave(Editor& editor, LeaveTo to) {
    if (!editor.draft) return;
    // A changed draft only records where to go; the panel then asks the discard question, and
    // answer_leave finishes the leave.
    if (editor.draft->draft.changed()) {
        editor.draft->leaving = to;
        return;
    }
    close_scale_edit(editor);
    editor.show_browser_view(to);
}

void answer_leave(Editor& editor, bool discard) {
    if (!editor.draft || !editor.draft->leaving) return;
    const LeaveTo to = *editor.draft->leaving;
    editor.draft->leaving.reset();
    if (!discard) return;
    close_scale_edit(editor);
    editor.show_browser_view(to);
}

std::string discard_question(const ScaleEdit& edit) {
    return "Discard changes to " + edit.draft.base_preset.display_name + "?";
}

void apply_scale_edit(Editor& editor) {
    // `edit` refers into editor.draft, so nothing may use it after the reset below.
    ScaleEdit& edit = *editor.draft;
    auto scale = edit.draft.validated();
    if (!scale) {
        edit.message = scale.error();
        return;
    }
    std::size_t slot = edit.target_slot;
    // An append uses the slot Shared reports for the new scale, while otherwise the draft replaces
    // target_slot. Either refusal keeps the panel open and shows the reason.
    if (edit.append) {
        auto appended = editor.shared->append_prepared(*scale);
        if (!appended) {
            edit.message = appended.error();
            return;
        }
        slot = *appended;
    } else if (auto assigned = editor.shared->assign_prepared(slot, *scale); !assigned) {
        edit.message = assigned.error();
        return;
    }
    // On success the panel closes, the slot is selected and shown, any audition is dropped, and
    // the host is asked for a callback.
    editor.draft.reset();
    editor.pick_mode = editor_model::PickMode::None;
    editor.selected_slot = slot;
    editor.view_target = editor_model::SlotTarget{static_cast<unsigned>(slot)};
    editor.audition.reset();
    editor.shared->stop_audition();
    editor.host.request_callback();
}

} // namespace harmel::editor
