// What the scale editor's controls do to its state, without drawing.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "editor/scale_edit_model.hpp"

namespace {

using namespace harmel::editor;

// For any count or period other than 12 and 1200, the draft is rewritten as equal divisions and
// division_count is set to match, just as open_scale_edit sets it from the note count.
ScaleEdit edit_of(std::size_t notes, double period = 1200.0) {
    ScaleEdit edit = open_scale_edit(harmel_core::default_scale(), 0, false);
    if (notes != 12 || period != 1200.0) {
        EXPECT_TRUE(edit.draft.equal_divisions(notes, period));
        edit.division_count = notes;
    }
    return edit;
}

TEST(ScaleEditModel, OpensWithTheDraftsNoteCountAndNothingElse) {
    // The arguments are the scale, the target slot (5) and the append flag (true).
    const ScaleEdit edit = open_scale_edit(harmel_core::default_scale(), 5, true);
    EXPECT_EQ(edit.division_count, 12u);
    EXPECT_EQ(edit.target_slot, 5u);
    EXPECT_TRUE(edit.append);
    EXPECT_EQ(edit.reference_mode, ReferenceMode::Root);
    EXPECT_EQ(edit.page, 0u);
    EXPECT_FALSE(edit.audition_on || edit.message || edit.history.can_undo() || edit.history.can_redo());
}

// Row r shows notes[r − 1] in cents, and row 0 is the root. Equal mode shows the deviation from r
// × period / count: on row 4, typing 3 stores 403, and storing 390 shows −10.
TEST(ScaleEditModel, EqualModeShowsDeviationsAndWritesThemBack) {
    ScaleEdit edit = edit_of(12);
    for (std::size_t row = 1; row < 12; ++row) {
        EXPECT_NEAR(shown_value(edit.draft, ReferenceMode::Equal, row), 0.0, 1e-9) << row;
        EXPECT_EQ(shown_value(edit.draft, ReferenceMode::Root, row), 100.0 * static_cast<double>(row)) << row;
    }
    set_shown_value(edit.draft, ReferenceMode::Equal, 4, 3.0); // the row labelled 5
    EXPECT_DOUBLE_EQ(edit.draft.notes[3], 403.0);
    set_shown_value(edit.draft, ReferenceMode::Root, 4, 390.0);
    EXPECT_DOUBLE_EQ(edit.draft.notes[3], 390.0);
    EXPECT_DOUBLE_EQ(shown_value(edit.draft, ReferenceMode::Equal, 4), -10.0);

    // The equal steps follow the period: a 3:1 tritave of 13 notes.
    ScaleEdit tritave = edit_of(13, 1901.955);
    EXPECT_NEAR(shown_value(tritave.draft, ReferenceMode::Equal, 6), 0.0, 1e-9);
    set_shown_value(tritave.draft, ReferenceMode::Equal, 6, -1.0);
    EXPECT_NEAR(tritave.draft.notes[5], 6 * 1901.955 / 13 - 1.0, 1e-9);
}

// Pages hold 24 rows and page_rows is half-open [first, last); 4096 rows make 171 pages, and the
// last one covers rows 4080 to 4095.
TEST(ScaleEditModel, PagesOfTwentyFourRows) {
    struct Case {
        std::size_t notes, page, pages, first, last;
    };
    const Case cases[] = {{1, 0, 1, 0, 1},     {12, 0, 1, 0, 12},    {24, 0, 1, 0, 24},
                          {25, 0, 2, 0, 24},   {25, 1, 2, 24, 25},   {4096, 170, 171, 4080, 4096}};
    for (const Case& c : cases) {
        EXPECT_EQ(page_count(c.notes), c.pages) << c.notes;
        EXPECT_EQ(page_rows(c.page, c.notes), std::make_pair(c.first, c.last)) << c.notes << " page " << c.page;
    }
}

// In 25-EDO the step is 48 cents; the new note goes halfway between the last note (1152) and the
// period: (1152 + 1200) / 2 = 1176.
TEST(ScaleEditModel, AddingOnPageOneOfTwentyFiveNotesLandsOnPageTwoWithTheNewNote) {
    ScaleEdit edit = edit_of(25);
    add_last_note(edit);
    ASSERT_EQ(edit.draft.notes.size(), 26u);
    EXPECT_EQ(edit.page, 1u);
    // The new note sits just below the period, on the last row of the page shown.
    const auto [first, last] = page_rows(edit.page, 26);
    EXPECT_LT(first, 25u);
    EXPECT_EQ(last, 26u);
    EXPECT_DOUBLE_EQ(shown_value(edit.draft, ReferenceMode::Root, 25), (24 * 48.0 + 1200.0) / 2);
    EXPECT_FALSE(edit.message);
}

// Rows are split over three columns, and the first columns take the remainder: 13 gives 5/4/4 and
// 14 gives 5/5/4.
TEST(ScaleEditModel, ColumnsFillTopToBottomWithTheRemainderInFront) {
    struct Case {
        std::size_t rows, a, b, c;
    };
    const Case cases[] = {{24, 8, 8, 8}, {12, 4, 4, 4}, {13, 5, 4, 4}, {14, 5, 5, 4}, {1, 1, 0, 0}, {2, 1, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(column_row_count(c.rows, 0), c.a) << c.rows;
        EXPECT_EQ(column_row_count(c.rows, 1), c.b) << c.rows;
        EXPECT_EQ(column_row_count(c.rows, 2), c.c) << c.rows;
    }
    // At width 396 the gap is (396 − 12 − 309) / 2 = 37.5; at 300 the same formula would go
    // negative, and 6 is returned.
    EXPECT_EQ(column_gap(396.0f), (396.0f - 12.0f - 309.0f) / 2.0f);
    EXPECT_EQ(column_gap(300.0f), 6.0f);
}

// remove_last_note on a period-only draft refuses with a message and keeps the period.
TEST(ScaleEditModel, ThePeriodIsNeverRemoved) {
    ScaleEdit one = edit_of(1);
    remove_last_note(one);
    EXPECT_EQ(one.draft.notes, std::vector<double>{1200.0});
    EXPECT_EQ(one.message, "The root and period cannot be removed.");

    // "×" on every row of a 12-note draft, last row first: the period always stays.
    ScaleEdit edit = edit_of(12);
    // The second argument of carry_out_grid is the row to remove; removing every row from 11 down
    // to 1 keeps the period, moves division_count to 1 and sets no message.
    for (std::size_t row = 11; row >= 1; --row) carry_out_grid(edit, row, std::nullopt);
    EXPECT_EQ(edit.draft.notes, std::vector<double>{1200.0});
    EXPECT_EQ(edit.division_count, 1u);
    EXPECT_FALSE(edit.message);

    ScaleEdit twelve = edit_of(12);
    remove_last_note(twelve);
    EXPECT_EQ(twelve.draft.notes.size(), 11u);
    EXPECT_EQ(twelve.draft.notes.back(), 1200.0);
    // With 12 notes, the note just below the period (1100) is removed, so 1000 becomes the
    // second-last note.
    EXPECT_EQ(twelve.draft.notes[9], 1000.0); // 1100 went
}

TEST(ScaleEditModel, GridInsertsHalfwayAndAPageLeftEmptyFollowsTheCount) {
    ScaleEdit edit = edit_of(12);
    // The third argument inserts below a row: on the root row, halfway between 0 and 100 gives 50.
    carry_out_grid(edit, std::nullopt, 0); // "+" on the root row
    EXPECT_EQ(edit.draft.notes[0], 50.0);
    EXPECT_EQ(edit.division_count, 13u);

    // Removing the only row of page two goes back to page one rather than showing an empty page.
    ScaleEdit paged = edit_of(25);
    paged.page = 1;
    // Removing the only row on page 1 leaves 24 rows, one page, so the page is clamped to 0.
    carry_out_grid(paged, 24, std::nullopt);
    EXPECT_EQ(paged.draft.notes.size(), 24u);
    EXPECT_EQ(paged.page, 0u);

    ScaleEdit full = edit_of(4096);
    // At 4096 notes an insert is refused with a message, and the size does not change.
    carry_out_grid(full, std::nullopt, 3);
    EXPECT_EQ(full.message, "Use at most 4096 notes.");
    EXPECT_EQ(full.draft.notes.size(), 4096u);
}

// Multiples of 1200, within a tiny tolerance, read as octaves; anything else reads as
// 2^(cents/1200) with at most four decimals and trailing zeros trimmed: 701.955 → 1.5, 1200.5 →
// 2.0006, 100 → 1.0595.
TEST(ScaleEditModel, PeriodTooltip) {
    const std::pair<double, const char*> cases[] = {{1200.0, "1 octave"},      {2400.0, "2 octaves"},
                                                    {1200.000000001, "1 octave"}, {701.955, "1.5:1"},
                                                    {1901.955, "3:1"},          {1200.5, "2.0006:1"},
                                                    {100.0, "1.0595:1"}};
    for (const auto& [cents, text] : cases) EXPECT_EQ(period_tooltip(cents), text) << cents;
}

TEST(ScaleEditModel, UndoRestoresClearsTheMessageAndClampsThePage) {
    ScaleEdit edit = edit_of(25);
    const auto t0 = DraftHistory::Clock::time_point{} + std::chrono::hours(1);
    const auto before = edit.draft.state();
    edit.draft.equal_divisions(12, 1200.0);
    edit.page = 1;
    edit.message = "Use at most 4096 notes.";
    // A single observed change, still pending, already gives an undo label.
    edit.history.observe(before, edit.draft.state(), false, t0);
    EXPECT_EQ(draft_undo_label(edit.history), "Draft edit \xC2\xB7 Cmd+Z");
    EXPECT_FALSE(draft_redo_label(edit.history));

    // Undo brings back 25 notes and division_count 25; page 1 is kept because 25 notes fill two
    // pages, and the message is cleared.
    ASSERT_TRUE(step_history(edit, false));
    EXPECT_EQ(edit.draft.notes.size(), 25u);
    EXPECT_EQ(edit.division_count, 25u);
    EXPECT_EQ(edit.page, 1u);
    EXPECT_FALSE(edit.message);
    EXPECT_EQ(draft_redo_label(edit.history), "Draft edit \xC2\xB7 Cmd+Shift+Z");
    EXPECT_FALSE(draft_undo_label(edit.history));

    // Redo brings back 12 notes, one page, so the page is clamped to 0; a second redo finds
    // nothing.
    ASSERT_TRUE(step_history(edit, true));
    EXPECT_EQ(edit.draft.notes.size(), 12u);
    EXPECT_EQ(edit.page, 0u);
    EXPECT_FALSE(step_history(edit, true));
}

// A preset with its own keyboard mapping is offered the default mapping; the default scale is not.
TEST(ScaleEditModel, EqualDivisionReplacesNotesAndDropsTheDefaultMappingOffer) {
    harmel_core::Preset preset = harmel_core::default_scale().preset();
    preset.kbm_text = "0\n0\n127\n62\n69\n440.0\n0\n";
    const auto mapped = harmel_core::ValidatedScale::create(preset);
    ASSERT_TRUE(mapped) << mapped.error();
    ScaleEdit edit = open_scale_edit(*mapped, 0, false);
    EXPECT_TRUE(offers_default_mapping(edit.draft));
    EXPECT_FALSE(offers_default_mapping(open_scale_edit(harmel_core::default_scale(), 0, false).draft));

    edit.page = 3;
    edit.division_count = 19;
    // replace_with_equal_division builds division_count notes (19), goes back to page 0 and drops
    // the custom mapping.
    replace_with_equal_division(edit);
    EXPECT_EQ(edit.draft.notes.size(), 19u);
    EXPECT_EQ(edit.page, 0u);
    EXPECT_FALSE(offers_default_mapping(edit.draft));

    edit.division_count = 0;
    // A count of 0 is refused with the range message and leaves the 19 notes as they were.
    replace_with_equal_division(edit);
    EXPECT_EQ(edit.message, "Use 1\xE2\x80\x93" "4096 notes and a positive period up to 96000 cents.");
    EXPECT_EQ(edit.draft.notes.size(), 19u);

    ScaleEdit reset = open_scale_edit(*mapped, 0, false);
    // use_default_mapping sets root 60 and reference 69, and the validated preset then carries no
    // mapping text.
    use_default_mapping(reset);
    EXPECT_EQ(reset.draft.root_note, 60);
    EXPECT_EQ(reset.draft.reference_note, 69);
    EXPECT_FALSE(offers_default_mapping(reset.draft));
    const auto validated = reset.draft.validated();
    ASSERT_TRUE(validated) << validated.error();
    EXPECT_FALSE(validated->preset().kbm_text.has_value());
}

} // namespace

namespace {

harmel_core::ValidatedScale just_major() {
    harmel_core::Preset preset;
    preset.display_name = "Just major";
    preset.scl_text = "! just.scl\nJust major\n 7\n 9/8\n 5/4\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";
    return *harmel_core::ValidatedScale::create(preset);
}

// Root mode shows a note as its ratio. Equal mode shows its cents above the equal step: 386.314 −
// 2 × 1200 / 7 (342.857) = 43.457.
TEST(ScaleEditModel, NoteFieldsShowAndTakeRatiosOrCents) {
    ScaleEdit edit = open_scale_edit(just_major(), 0, false);
    EXPECT_EQ(note_field_text(edit.draft, ReferenceMode::Root, 2), "5/4");
    EXPECT_EQ(note_field_tooltip(edit.draft, 2),
              "5/4 \xC2\xB7 386.314 cents\nDouble-click to type a ratio such as 5/4 or cents such as 386.3");
    EXPECT_EQ(note_field_text(edit.draft, ReferenceMode::Equal, 2), "43.457"); // above 2 × 1200 ÷ 7
    EXPECT_EQ(period_field_text(edit.draft), "2/1");

    struct Case {
        const char* typed;
        ReferenceMode mode;
        const char* shown;   // what row 2 shows afterwards in Root mode
        const char* message; // the message line, or "" for none
    };
    // Commas are read as decimal points, a bare integer becomes n/1, typed cents in Equal mode are
    // a deviation (342.857 − 10 = 332.857) and a typed ratio is absolute. Refused entries keep 5/4
    // and set a message.
    const Case cases[] = {
        {"6/5", ReferenceMode::Root, "6/5", ""},
        {"386,3", ReferenceMode::Root, "386.300", ""},
        {"2", ReferenceMode::Root, "2/1", ""},
        {"-10.0", ReferenceMode::Equal, "332.857", ""}, // typed cents are a deviation in Equal mode
        {"81/64", ReferenceMode::Equal, "81/64", ""},   // a ratio is the note itself
        {"0/4", ReferenceMode::Root, "5/4", "A ratio needs whole numbers above 0, such as 5/4."},
        {"four thirds", ReferenceMode::Root, "5/4", "Type a ratio such as 5/4 or cents such as 386.3"},
        {"1234567890123456789/2", ReferenceMode::Root, "5/4",
         "Keep each number of a ratio to at most 18 digits."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScaleEdit e = open_scale_edit(just_major(), 0, false);
        e.reference_mode = c.mode;
        type_note(e, 2, c.typed);
        EXPECT_EQ(note_field_text(e.draft, ReferenceMode::Root, 2), c.shown);
        EXPECT_EQ(e.message.value_or(""), c.message);
    }

    // A refusal stays until the next good entry clears it.
    type_note(edit, 2, "x");
    ASSERT_TRUE(edit.message);
    type_note(edit, 2, "5/4");
    EXPECT_FALSE(edit.message);
}

TEST(ScaleEditModel, PeriodTakesRatiosWithinItsRange) {
    ScaleEdit edit = open_scale_edit(just_major(), 0, false);
    // 3/1 is 1200 · log2 3 ≈ 1901.955 cents; "1200,5 c" takes a comma decimal and a trailing c,
    // and is shown back as "1200.5 c".
    type_period(edit, "3/1");
    EXPECT_EQ(period_field_text(edit.draft), "3/1");
    EXPECT_NEAR(edit.draft.notes.back(), 1901.955, 1e-3);
    type_period(edit, "1200,5 c");
    EXPECT_EQ(edit.draft.notes.back(), 1200.5);
    EXPECT_EQ(period_field_text(edit.draft), "1200.5 c");
    // 1/2 is negative in cents, 0.5 is under 1 cent and 97000 is over 96000; each one keeps the
    // previous period.
    for (const char* refused : {"1/2", "0.5", "97000.0"}) {
        type_period(edit, refused);
        EXPECT_EQ(edit.message, "Keep the period between 1 and 96000 cents.") << refused;
        EXPECT_EQ(edit.draft.notes.back(), 1200.5) << refused;
    }
}

TEST(ScaleEditModel, MessageLineShowsErrorsFirstThenNotices) {
    ScaleEdit edit = open_scale_edit(just_major(), 0, false);
    EXPECT_FALSE(message_line(edit));
    // 9/4 is about 1404 cents, above the 1200-cent period: that is a notice, not an error.
    type_note(edit, 4, "9/4"); // row 4 is the note labelled 5
    auto line = message_line(edit);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "Note 5 lies above the period");
    EXPECT_FALSE(line->error);
    // An entry that cannot be parsed gives an error line, which comes before the notice.
    type_note(edit, 1, "?");
    line = message_line(edit);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->error);
    EXPECT_EQ(line->text, "Type a ratio such as 5/4 or cents such as 386.3");
}

} // namespace
