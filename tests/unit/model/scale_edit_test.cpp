/*
 * Exercises Draft, the editable copy of a ValidatedScale, which holds a name, a list of notes in
 * cents ending with the period, a root key and a reference key. Edits go through insert_note,
 * add_note, remove_note, equal_divisions and set_note, or through direct writes to the public
 * fields. validated() then builds a Preset and prepares it. It returns the base handle when
 * nothing differs from the base, and it reuses its cached result, errors included, until the draft
 * changes. state() and restore_state() take and restore snapshots for undo. notice() and changed()
 * report notes out of order without refusing them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "harmel_core/scale_edit.hpp"
#include "harmel_test/comma_locale.hpp"

namespace harmel_core {
namespace {

using harmel_test::CommaDecimalLocale;

// Helper giving a draft of the 12 EDO scale, the starting point of most cases. It dereferences
// create() on the assumption that this scale always validates.
Draft twelve_draft() { return Draft::from_validated(*ValidatedScale::create(twelve_edo())); }

// Turns a braced list into a vector<double>, so EXPECT_EQ can compare it with the draft's notes.
std::vector<double> cents(std::initializer_list<double> values) { return values; }

TEST(Draft, StartsFromTheBaseScale) {
    const ValidatedScale base = *ValidatedScale::create(twelve_edo());
    const Draft d = Draft::from_validated(base);
    // from_validated keeps the base handle itself and copies its prepared degrees, root 60 and
    // reference 69. Both flags start false, and no validation is cached yet.
    EXPECT_TRUE(d.base.same_handle(base));
    EXPECT_EQ(d.name, "12 EDO");
    EXPECT_EQ(d.notes, base.prepared().degrees);
    EXPECT_EQ(d.root_note, 60);
    EXPECT_EQ(d.reference_note, 69);
    EXPECT_FALSE(d.mapping_reset);
    EXPECT_FALSE(d.validation_cache);
}

TEST(Draft, InsertAddAndRemove) {
    Draft d = twelve_draft();
    // insert_note(i) adds the midpoint between note i and the note below it; below index 0 lies
    // the root at 0 cents. So 0 and 100 give 50, and the old notes shift up by one.
    ASSERT_TRUE(d.insert_note(0));
    EXPECT_EQ(d.notes.size(), 13u);
    EXPECT_EQ(d.notes[0], 50.0);
    EXPECT_EQ(d.notes[1], 100.0);

    d = twelve_draft();
    // add_note inserts before the period: the midpoint of 1100 and 1200 is 1150, and 1200 stays
    // last.
    ASSERT_TRUE(d.add_note());
    EXPECT_EQ(d.notes[10], 1100.0);
    EXPECT_EQ(d.notes[11], 1150.0);
    EXPECT_EQ(d.notes[12], 1200.0);

    d = twelve_draft();
    // Index 12 equals the size, which is past the last note, so the call is refused and the draft
    // keeps its 12 notes.
    auto beyond = d.insert_note(12);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), "Invalid note position.");
    EXPECT_EQ(d.notes.size(), 12u);

    // Index 11 is the period, the last note, so it cannot be removed. Removing index 10 (1100
    // cents) leaves 11 notes, with 1000 at index 9 and 1200 still last.
    auto period = d.remove_note(11);
    ASSERT_FALSE(period);
    EXPECT_EQ(period.error(), "The root and period cannot be removed.");
    ASSERT_TRUE(d.remove_note(10));
    EXPECT_EQ(d.notes.size(), 11u);
    EXPECT_EQ(d.notes.back(), 1200.0);
    EXPECT_EQ(d.notes[9], 1000.0);

    // With one note left, every index is refused with the same message, including indices past the
    // end, which otherwise get "Invalid note position." The list stays unchanged.
    d.notes = {1200.0};
    for (std::size_t index : {0u, 1u, 5u}) {
        auto r = d.remove_note(index);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "The root and period cannot be removed.");
    }
    EXPECT_EQ(d.notes, cents({1200.0}));
}

TEST(Draft, InsertRefusesBeyond4096NotesWhateverTheIndex) {
    Draft d = twelve_draft();
    // With 4096 notes, every index is refused with the size message, even 5000, which lies past
    // the end. So the count limit is checked before the position.
    ASSERT_TRUE(d.equal_divisions(4096, 1200.0));
    for (std::size_t index : {0u, 100u, 4095u, 5000u}) {
        auto r = d.insert_note(index);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Use at most 4096 notes.");
    }
    auto add = d.add_note();
    ASSERT_FALSE(add);
    EXPECT_EQ(add.error(), "Use at most 4096 notes.");
    EXPECT_EQ(d.notes.size(), 4096u);
}

TEST(Draft, EqualDivisions) {
    Draft d = twelve_draft();
    // The keys are moved away from 60 and 69 first, to show that equal_divisions resets them and
    // sets mapping_reset.
    d.root_note = 50;
    d.reference_note = 70;
    ASSERT_TRUE(d.equal_divisions(19, 1200.0));
    ASSERT_EQ(d.notes.size(), 19u);
    EXPECT_EQ(d.notes.back(), 1200.0);
    // Step k is (k+1) times period divided by count, with the multiplication done first, so note 6
    // must equal 7.0 * 1200.0 / 19.0 exactly.
    EXPECT_EQ(d.notes[0], 1200.0 / 19.0);
    EXPECT_EQ(d.notes[6], 7.0 * 1200.0 / 19.0);
    EXPECT_EQ(d.root_note, 60);
    EXPECT_EQ(d.reference_note, 69);
    EXPECT_TRUE(d.mapping_reset);

    // Each refused pair has a zero count, a count above 4096, or a period that is zero, negative,
    // non-finite or above 96000. Every refusal must leave the notes and mapping_reset untouched.
    const std::pair<std::size_t, double> refused[] = {
        {0, 1200.0}, {12, 0.0}, {12, 96000.5}, {4097, 1200.0}, {12, -1.0},
        {12, std::numeric_limits<double>::quiet_NaN()}, {12, std::numeric_limits<double>::infinity()}};
    for (const auto& [count, period] : refused) {
        SCOPED_TRACE(testing::Message() << count << " " << period);
        Draft e = twelve_draft();
        auto r = e.equal_divisions(count, period);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Use 1\u20134096 notes and a positive period up to 96000 cents.");
        EXPECT_EQ(e.notes.size(), 12u);
        EXPECT_FALSE(e.mapping_reset);
    }
    // Both limits are inclusive: one note with a period of exactly 96000 cents is accepted.
    EXPECT_TRUE(twelve_draft().equal_divisions(1, 96000.0));
}

TEST(Draft, ChangedRootWritesAMappingAndKeepsTheScaleText) {
    Draft d = twelve_draft();
    // Moving only the root keeps the base Scala text but writes a mapping. The built preset loses
    // the source id, and its description names the base scale.
    d.root_note = 62;
    auto scale = d.validated();
    ASSERT_TRUE(scale) << scale.error();
    const Preset& p = scale->preset();
    EXPECT_EQ(p.display_name, "12 EDO");
    EXPECT_FALSE(p.source_id);
    EXPECT_EQ(p.description, "Edited from 12 EDO.");
    EXPECT_EQ(p.scl_text, twelve_edo().scl_text); // the notes did not change
    // The mapping follows the Scala keyboard-mapping layout: map size 0, key range 0 to 127, root
    // 62, reference 69, frequency 440.0 and octave degree 0.
    EXPECT_EQ(p.kbm_text, "0\n0\n127\n62\n69\n440.0\n0\n");
    EXPECT_EQ(scale->prepared().root_note, 62);
}

TEST(Draft, ChangedNotesWithDefaultKeysHaveNoMapping) {
    Draft d = twelve_draft();
    // A changed note with default keys produces no mapping at all. The name is trimmed before it
    // is used as the display name and as the description line of the Scala text.
    d.notes[6] = 701.955;
    d.name = "  Fifth  ";
    auto scale = d.validated();
    ASSERT_TRUE(scale) << scale.error();
    EXPECT_FALSE(scale->preset().kbm_text);
    EXPECT_EQ(scale->preset().display_name, "Fifth");
    EXPECT_NE(scale->preset().scl_text.find("\nFifth\n12\n"), std::string::npos);
    // Cents the draft writes itself are given twelve decimal places.
    EXPECT_NE(scale->preset().scl_text.find("\n701.955000000000\n"), std::string::npos);
}

TEST(Draft, GeneratedScaleTextIgnoresADecimalCommaLocale) {
    Draft d = twelve_draft();
    d.notes[6] = 701.955;
    // The locale object installs a decimal-comma locale for its own lifetime. The generated text
    // must still use points, and reading it back must reproduce the draft's notes exactly. The
    // test is skipped when no such locale is available.
    const CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
    auto scale = d.validated();
    ASSERT_TRUE(scale) << scale.error();
    EXPECT_NE(scale->preset().scl_text.find("\n600.000000000000\n701.955000000000\n800.000000000000\n"),
              std::string::npos)
        << scale->preset().scl_text;
    EXPECT_EQ(scale->prepared().degrees, d.notes);
}

TEST(Draft, NameOnlyChangeKeepsTheTexts) {
    // The base carries a source id, a description and tags. A change to the name alone keeps both
    // texts and the tags, but drops the source id and replaces the description.
    Preset base_preset = twelve_edo();
    base_preset.source_id = "factory:12edo";
    base_preset.description = "Twelve equal steps.";
    base_preset.tags = {"equal"};
    Draft d = Draft::from_validated(*ValidatedScale::create(base_preset));
    d.name = "Mine";
    auto scale = d.validated();
    ASSERT_TRUE(scale) << scale.error();
    const Preset& p = scale->preset();
    EXPECT_EQ(p.display_name, "Mine");
    EXPECT_FALSE(p.source_id);
    EXPECT_EQ(p.description, "Edited from 12 EDO.");
    EXPECT_EQ(p.scl_text, base_preset.scl_text);
    EXPECT_EQ(p.kbm_text, base_preset.kbm_text);
    EXPECT_EQ(p.tags, base_preset.tags);
}

TEST(Draft, UnchangedDraftReturnsTheBaseHandle) {
    const ValidatedScale base = *ValidatedScale::create(twelve_edo());
    Draft d = Draft::from_validated(base);
    // Names are compared after trimming spaces and tabs, so this draft counts as unchanged and
    // validated() hands back the base handle itself.
    d.name = " 12 EDO\t"; // trimmed name equals the base name
    auto scale = d.validated();
    ASSERT_TRUE(scale);
    EXPECT_TRUE(scale->same_handle(base));
}

TEST(Draft, SecondValidationWithoutChangeUsesTheCache) {
    Draft d = twelve_draft();
    // The first validation after an edit prepares a new scale. The second, with no edit in
    // between, must return that same handle.
    d.notes[0] = 90.0;
    auto first = d.validated();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->same_handle(d.base));
    auto second = d.validated();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->same_handle(*first)); // nothing was prepared again

    // A change and its restoration is a new state: prepared again, to an equal preset.
    const DraftState before = d.state();
    d.notes[0] = 95.0;
    ASSERT_TRUE(d.validated());
    d.restore_state(before);
    auto third = d.validated();
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->same_handle(*first));
    EXPECT_EQ(third->preset(), first->preset());
}

TEST(Draft, ValidationErrors) {
    struct Case {
        const char* name;
        void (*change)(Draft&);
        const char* error;
    };
    // A name must be one non-blank line: blanks that include a no-break space, LF, CR and NUL are
    // refused. Notes must be finite and number 1 to 4096, the root must lie in 0 to 127 and the
    // reference in −256 to 255. "!Bang" combined with a note change makes the rewritten
    // description line a Scala comment, so the text is misread and the reader's own error comes
    // through. A name-only change would keep the base text instead.
    const Case cases[] = {
        {"blank name", [](Draft& d) { d.name = " \t\u00a0"; }, "Give the scale a name on one line."},
        {"two lines", [](Draft& d) { d.name = "a\nb"; }, "Give the scale a name on one line."},
        {"carriage return", [](Draft& d) { d.name = "a\rb"; }, "Give the scale a name on one line."},
        {"nul", [](Draft& d) { d.name = std::string("a\0b", 3); }, "Give the scale a name on one line."},
        {"nan note", [](Draft& d) { d.notes[3] = std::numeric_limits<double>::quiet_NaN(); },
         "Use 1\u20134096 finite intervals."},
        {"infinite note", [](Draft& d) { d.notes[3] = std::numeric_limits<double>::infinity(); },
         "Use 1\u20134096 finite intervals."},
        {"no notes", [](Draft& d) { d.notes.clear(); }, "Use 1\u20134096 finite intervals."},
        {"too many", [](Draft& d) { d.notes.assign(4097, 1.0); }, "Use 1\u20134096 finite intervals."},
        {"root 128", [](Draft& d) { d.root_note = 128; }, "Root must be 0\u2013127; reference must be \u2212256\u2013255."},
        {"root -1", [](Draft& d) { d.root_note = -1; }, "Root must be 0\u2013127; reference must be \u2212256\u2013255."},
        {"reference 300", [](Draft& d) { d.reference_note = 300; },
         "Root must be 0\u2013127; reference must be \u2212256\u2013255."},
        {"reference -257", [](Draft& d) { d.reference_note = -257; },
         "Root must be 0\u2013127; reference must be \u2212256\u2013255."},
        {"comment name", [](Draft& d) { d.name = "!Bang"; d.notes[0] = 90.0; }, "Invalid SCL/KBM size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Draft d = twelve_draft();
        c.change(d);
        auto r = d.validated();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        ASSERT_TRUE(d.validation_cache); // errors are cached too
        EXPECT_EQ(d.validated().error(), c.error);
    }
    // A tab inside the name is allowed, unlike the line breaks and NUL above.
    Draft tab = twelve_draft();
    tab.name = "a\tb";
    EXPECT_TRUE(tab.validated());
}

TEST(Draft, BaseMappingIsRewrittenKeepingComments) {
    Preset base = twelve_edo();
    // The base mapping has comment lines and a CRLF line end. Only the root and reference lines
    // take new values; every other line is copied, and all lines end in LF.
    base.kbm_text = "! my mapping\r\n12\n0\n127\n! middle\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
    auto validated_base = ValidatedScale::create(base);
    ASSERT_TRUE(validated_base) << validated_base.error();
    Draft d = Draft::from_validated(*validated_base);
    d.root_note = 61;
    d.reference_note = 70;
    const Preset built = d.build_preset();
    EXPECT_EQ(built.kbm_text,
              "! my mapping\n12\n0\n127\n! middle\n61\n70\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    // Blank lines are copied as they are.
    Draft blank = d;
    // build_preset reads base_preset.kbm_text, so editing it on a copy changes that copy's output.
    // The whitespace-only line is copied but not counted as a field, so 60 and 69 are still the
    // lines replaced.
    blank.base_preset.kbm_text = "12\n0\n127\n  \n60\n69\n440.0\n12\n";
    EXPECT_EQ(blank.build_preset().kbm_text, "12\n0\n127\n  \n61\n70\n440.0\n12\n");
    auto scale = d.validated();
    ASSERT_TRUE(scale) << scale.error();
    EXPECT_EQ(scale->prepared().root_note, 61);
    EXPECT_EQ(scale->prepared().reference_note, 70);

    // Lone carriage returns end lines for the mapping reader, so they do for the rewrite: the new keys
    // must not be lost in what would otherwise be one long line.
    Preset old_mac = twelve_edo();
    // The mapping ends its lines only with CR. The rewrite splits on CR and writes LF, so 60 is
    // found and replaced by 62.
    old_mac.kbm_text = "! old\r0\r0\r127\r60\r69\r440.0\r0\r";
    auto old_mac_base = ValidatedScale::create(old_mac);
    ASSERT_TRUE(old_mac_base) << old_mac_base.error();
    Draft cr = Draft::from_validated(*old_mac_base);
    cr.root_note = 62;
    EXPECT_EQ(cr.build_preset().kbm_text, "! old\n0\n0\n127\n62\n69\n440.0\n0\n");
    auto cr_scale = cr.validated();
    ASSERT_TRUE(cr_scale) << cr_scale.error();
    EXPECT_EQ(cr_scale->prepared().root_note, 62);

    // Equal divisions drop the base mapping.
    ASSERT_TRUE(d.equal_divisions(5, 1200.0));
    EXPECT_FALSE(d.build_preset().kbm_text);
}

TEST(DraftState, SnapshotsRestoreAndCompare) {
    Draft d = twelve_draft();
    // A snapshot covers the name, the notes and mapping_reset, so restoring it undoes the rename
    // and the equal divisions together.
    const DraftState s = d.state();
    d.name = "Other";
    ASSERT_TRUE(d.equal_divisions(7, 1200.0));
    EXPECT_NE(d.state(), s);
    d.restore_state(s);
    EXPECT_EQ(d.state(), s);
    EXPECT_EQ(d.notes.size(), 12u);
    EXPECT_FALSE(d.mapping_reset);

    DraftState with_nan = s;
    // The test expects a snapshot holding a NaN note to compare unequal even to itself, as a NaN
    // double does.
    with_nan.notes[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(with_nan, with_nan);
}

} // namespace
} // namespace harmel_core

namespace harmel_core {
namespace {

// Builds a preset with only the display name and Scala text set; every other field keeps its
// default.
Preset named_preset(const std::string& name, const std::string& scl_text) {
    Preset preset;
    preset.display_name = name;
    preset.scl_text = scl_text;
    return preset;
}

// A just-intonation scale as people write them: comments, blanks, a comment after a note, a blank
// line among the tones, one note in cents and a remark after the last tone.
const std::string MIXED = "! mixed.scl\n"
                          "!\n"
                          "Mixed JI\n"
                          " 7\n"
                          "! lower tetrachord\n"
                          " 9/8\n"
                          " 5/4 ! major third\n"
                          " 4/3\n"
                          "\n"
                          " 701.955\n"
                          " 5/3\n"
                          " 15/8\n"
                          " 2/1\n"
                          "! trailing remark\n";

// Prepares MIXED, or the given text, under the name "Mixed JI". It dereferences create() on the
// assumption that the text is valid.
ValidatedScale mixed_scale(const std::string& text = MIXED) {
    return *ValidatedScale::create(named_preset("Mixed JI", text));
}

// Replaces the first occurrence of from and records a test failure when it is missing, so a
// mistyped expected string cannot pass unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Returns the Scala text of the validated draft. On failure it records the error and returns an
// empty string.
std::string written(Draft& d) {
    auto scale = d.validated();
    EXPECT_TRUE(scale) << scale.error();
    return scale ? scale->preset().scl_text : std::string();
}

TEST(DraftScalaText, OnlyTheLinesOfChangedNotesChange) {
    // Every rewritten text gains this single comment line at the top. All other unchanged lines
    // must stay byte for byte as they were.
    const std::string mark = "! Edited in Velto Harmel\n";
    struct Case {
        const char* name;
        void (*edit)(Draft&);
        std::string expected;
    };
    // A typed ratio replaces the whole line, trailing comment included, with no leading space.
    // Typed cents keep their typed digits, with the comma written as a point. A value set directly
    // is written with twelve decimals. Insert at index 3 puts the midpoint of 4/3 (498.044999…
    // cents) and 701.955 on a new line, which is 599.999999567306, and the count line keeps its
    // leading space.
    const Case cases[] = {
        {"a typed ratio is written as typed", [](Draft& d) { d.set_note(1, *parse_typed_note("81/64")); },
         mark + replaced(MIXED, " 5/4 ! major third\n", "81/64\n")},
        {"typed cents keep their digits", [](Draft& d) { d.set_note(3, *parse_typed_note("702,0")); },
         mark + replaced(MIXED, " 701.955\n", "702.0\n")},
        {"a dragged ratio becomes cents", [](Draft& d) { d.notes[4] = 880.0; },
         mark + replaced(MIXED, " 5/3\n", "880.000000000000\n")},
        {"an inserted note goes beside its neighbours and counts",
         [](Draft& d) { ASSERT_TRUE(d.insert_note(3)); },
         mark + replaced(replaced(MIXED, " 7\n", " 8\n"), "\n 701.955\n", "\n599.999999567306\n 701.955\n")},
        {"a removed note leaves no line", [](Draft& d) { ASSERT_TRUE(d.remove_note(1)); },
         mark + replaced(replaced(MIXED, " 7\n", " 6\n"), " 5/4 ! major third\n", "")},
        {"a description that was the name follows a new name",
         [](Draft& d) {
             // The name is trimmed to "Pure". Because the base description equalled the old name,
             // the description line follows the new one.
             d.name = " Pure ";
             d.set_note(0, *parse_typed_note("10/9"));
         },
         mark + replaced(replaced(MIXED, "Mixed JI\n", "Pure\n"), " 9/8\n", "10/9\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft d = Draft::from_validated(mixed_scale());
        c.edit(d);
        EXPECT_EQ(written(d), c.expected);
    }
}

TEST(DraftScalaText, KeepsLineEndsAndMarksOnce) {
    // The input uses CRLF with no final newline. The rewrite keeps both, and the added comment
    // line ends in CRLF too.
    Draft d = Draft::from_validated(mixed_scale("Crlf\r\n2\r\n5/4\r\n2/1"));
    d.set_note(0, *parse_typed_note("6/5"));
    const std::string once = written(d);
    EXPECT_EQ(once, "! Edited in Velto Harmel\r\nCrlf\r\n2\r\n6/5\r\n2/1");

    // Reopening the edited scale and editing again must not add a second comment line, because the
    // first is already at the top.
    Draft again = Draft::from_validated(*d.validated());
    again.set_note(0, *parse_typed_note("7/6"));
    EXPECT_EQ(written(again), "! Edited in Velto Harmel\r\nCrlf\r\n2\r\n7/6\r\n2/1");
}

TEST(DraftScalaText, RatiosSurviveTheProjectAndExportPath) {
    Draft d = Draft::from_validated(mixed_scale());
    d.set_note(1, *parse_typed_note("9/8"));
    d.set_note(0, *parse_typed_note("16/15"));
    const ValidatedScale applied = *d.validated();
    // Ratio notes are labelled with their own text. Cents notes are shown with one decimal, so the
    // untouched 701.955 reads 702.0.
    EXPECT_EQ(applied.note_labels(),
              (std::vector<std::string>{"16/15", "9/8", "4/3", "702.0", "5/3", "15/8", "2/1"}));
    // The edited scale opens again with every note's own text.
    const Draft reopened = Draft::from_validated(applied);
    // note_text gives a note's source line, or nullptr when it has none. A draft reopened from the
    // edited scale counts as unchanged.
    ASSERT_NE(reopened.note_text(1), nullptr);
    EXPECT_EQ(reopened.note_text(1)->line, "9/8");
    EXPECT_FALSE(reopened.changed());
}

TEST(DraftNames, EqualDivisionsRenameUntypedNamesOnly) {
    Draft d = Draft::from_validated(mixed_scale());
    // When the name was not typed by the user, equal_divisions renames the draft after the count
    // and period. The count line keeps its leading space, and the old 2/1 period line is kept
    // because it has the same size.
    ASSERT_TRUE(d.equal_divisions(22, 1200.0));
    EXPECT_EQ(d.name, "22 EDO");
    auto scale = d.validated();
    ASSERT_TRUE(scale) << scale.error();
    EXPECT_EQ(scale->preset().display_name, "22 EDO");
    EXPECT_EQ(scale->preset().description, "Edited from Mixed JI.");
    EXPECT_NE(scale->preset().scl_text.find("\n22 EDO\n 22\n"), std::string::npos)
        << scale->preset().scl_text;
    EXPECT_NE(scale->preset().scl_text.find("\n 2/1\n"), std::string::npos) << "the period keeps its ratio";
    // A second replacement renames again: the name is still the program's.
    ASSERT_TRUE(d.equal_divisions(19, 1200.0));
    EXPECT_EQ(d.name, "19 EDO");

    // A typed name stays, and undoing restores name and notes together.
    Draft typed = Draft::from_validated(mixed_scale());
    typed.name = "My tuning";
    // name_typed protects the name from renaming. The snapshot holds both name and notes, so
    // restore brings back the whole state.
    typed.name_typed = true;
    const DraftState before = typed.state();
    ASSERT_TRUE(typed.equal_divisions(22, 1200.0));
    EXPECT_EQ(typed.name, "My tuning");
    typed.restore_state(before);
    EXPECT_EQ(typed.state(), before);

    // A tritave in ratio form names the division after it and keeps it exact.
    Draft tritave = Draft::from_validated(mixed_scale("t\n2\n9/5\n3/1\n"));
    // The period is the 3/1 ratio, so the division is named ED3, and the last note keeps the text
    // 3/1 rather than cents.
    ASSERT_TRUE(tritave.equal_divisions(13, tritave.notes.back()));
    EXPECT_EQ(tritave.name, "13 ED3");
    ASSERT_NE(tritave.note_text(12), nullptr);
    EXPECT_EQ(tritave.note_text(12)->line, "3/1");
}

// Notices number notes from 1 with the root as note 1, so index 3 is note 5, and only the first
// problem found is reported. Replacing " 5/4 ! major third" with a typed 5/4 counts as a change
// because the text differs, though the pitch does not.
TEST(DraftNotices, ChangesAndOrderAreReported) {
    const struct {
        const char* name;
        void (*edit)(Draft&);
        bool changed;
        std::optional<std::string> notice;
    } cases[] = {
        {"as opened", [](Draft&) {}, false, std::nullopt},
        {"same note, other text", [](Draft& d) { d.set_note(1, *parse_typed_note("5/4")); }, true,
         std::nullopt},
        {"above the period", [](Draft& d) { d.set_note(3, *parse_typed_note("9/4")); }, true,
         "Note 5 lies above the period"},
        {"not ascending", [](Draft& d) { d.set_note(2, *parse_typed_note("6/5")); }, true,
         "Note 4 is not above note 3"},
        {"below the root", [](Draft& d) { d.set_note(0, *parse_typed_note("-5.0")); }, true,
         "Note 2 is not above the root"},
        {"name only", [](Draft& d) { d.name = "Other"; }, true, std::nullopt},
        {"root key only", [](Draft& d) { d.root_note = 61; }, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Draft d = Draft::from_validated(mixed_scale());
        c.edit(d);
        EXPECT_EQ(d.changed(), c.changed);
        EXPECT_EQ(d.notice(), c.notice);
        // The notice is only a warning: validated() still succeeds for every case.
        EXPECT_TRUE(d.validated()) << "Scala allows it: the note is kept";
    }
}

} // namespace
} // namespace harmel_core
