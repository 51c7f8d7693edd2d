// The scale panel's texts and geometry: shape, summaries, numbers, the diagram's captions and hover.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "editor/rendering/scale_diagram.hpp"
#include "editor/scale_navigation.hpp"
#include "editor_model_shape.hpp"
#include "scale_texts.hpp"

namespace {

using namespace harmel;
using editor_model::ScaleShape;

// Builds a bare prepared scale from degrees in cents and a period ratio, for shape tests that need
// no parsing. degree_count is read before the vector is moved into degrees, because the argument
// is not relied on after the move.
velto_tuning::Prepared prepared_with(std::vector<double> degrees, double period_ratio) {
    velto_tuning::Prepared p;
    p.degree_count = degrees.size();
    p.degrees = std::move(degrees);
    p.period_ratio = period_ratio;
    return p;
}

// Each case checks three texts for one scale, with the period taken from the last degree. 13 equal
// steps of 3:1 give 1200·log2(3) = 1901.955 cents. The nine-note scale's final 700 cents gives
// 2^(700/1200) = 1.498307, cut to four places in the summary. 4/1 gives 2400 cents, named 2
// octaves. The mapping line says Octave for 2:1 and Repeat otherwise, with the note count as keys
// per repeat.
TEST(ScaleShape, SummariesOfPreparedScales) {
    struct Case {
        harmel_core::ValidatedScale scale;
        const char* summary;
        const char* detail;
        const char* mapping;
    };
    const Case cases[] = {
        {test::edo(12), "12 equal steps \xC2\xB7 1 octave", "Period 2:1 \xC2\xB7 1200 cents",
         "Octave: +12 keys \xC2\xB7 root MIDI 60"},
        {test::ed3(13), "13 equal steps \xC2\xB7 3:1 period", "Period 3:1 \xC2\xB7 1901.955 cents",
         "Repeat: +13 keys \xC2\xB7 root MIDI 60"},
        {test::validated("nine", test::scala_text("nine", {"70.0", "150.0", "260.0", "330.0", "400.0",
                                                           "480.0", "550.0", "620.0", "700.0"})),
         "9 notes \xC2\xB7 \xE2\x89\x88"
         "1.4983:1 period",
         "Period 1.498307:1 \xC2\xB7 700 cents", "Repeat: +9 keys \xC2\xB7 root MIDI 60"},
        {test::validated("two octaves", test::scala_text("x", {"700.0", "1900.0", "4/1"})),
         "3 notes \xC2\xB7 2 octaves", "Period 4:1 \xC2\xB7 2400 cents",
         "Repeat: +3 keys \xC2\xB7 root MIDI 60"},
        {test::validated(
             "seven", test::scala_text("x", {"200.0", "400.0", "500.0", "700.0", "900.0", "1100.0", "2/1"})),
         "7 notes \xC2\xB7 1 octave", "Period 2:1 \xC2\xB7 1200 cents",
         "Octave: +7 keys \xC2\xB7 root MIDI 60"},
    };
    for (const Case& c : cases) {
        const auto shape = ScaleShape::from_prepared(c.scale.prepared());
        EXPECT_EQ(shape.summary(), c.summary);
        EXPECT_EQ(shape.period_detail(), c.detail) << c.summary;
        EXPECT_EQ(editor_model::mapping_summary(c.scale.preset(), c.scale.prepared()), c.mapping)
            << c.summary;
    }
}

// The root comes first and the last degree serves as the period, so the positions are 0, then -300
// / 1200 = -0.25 folded to 0.75, 1500 / 1200 = 1.25 folded to 0.25, and 600 / 1200 = 0.5. They
// stay in degree order rather than being sorted.
TEST(ScaleShape, PositionsWrapIntoOnePeriodAndEqualNeedsEveryStep) {
    // Degrees beyond the period and below the root fold back into [0, 1).
    const auto folded = ScaleShape::from_prepared(prepared_with({-300.0, 1500.0, 600.0, 1200.0}, 2.0));
    ASSERT_EQ(folded.positions.size(), 4u);
    EXPECT_DOUBLE_EQ(folded.positions[0], 0.0);
    EXPECT_DOUBLE_EQ(folded.positions[1], 0.75);
    EXPECT_DOUBLE_EQ(folded.positions[2], 0.25);
    EXPECT_DOUBLE_EQ(folded.positions[3], 0.5);
    EXPECT_FALSE(folded.equal);
    for (double p : folded.positions) {
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 1.0);
    }
    EXPECT_TRUE(ScaleShape::from_prepared(test::edo(12).prepared()).equal);
    // One step off by a cent is no longer equal.
    EXPECT_FALSE(ScaleShape::from_prepared(prepared_with({301.0, 600.0, 900.0, 1200.0}, 2.0)).equal);
}

// A period ratio of 1 is zero cents wide, so every degree folds onto the root and only the root
// position remains; equal then holds for a single degree but not for two.
TEST(ScaleShape, ZeroPeriodGivesTheRootAloneAndEqualOnlyForOneNote) {
    for (auto [degrees, equal] :
         {std::pair{std::vector<double>{0.0}, true}, std::pair{std::vector<double>{100.0, 0.0}, false}}) {
        const auto shape = ScaleShape::from_prepared(prepared_with(degrees, 1.0));
        EXPECT_EQ(shape.positions, std::vector<double>{0.0});
        EXPECT_EQ(shape.equal, equal);
    }
    // A hand-built shape with one position and a 1:1 period: the summary prints the count and the
    // ratio as they stand.
    ScaleShape unison;
    unison.positions = {0.0};
    unison.period_ratio = 1.0;
    EXPECT_EQ(unison.summary(), "1 notes \xC2\xB7 1:1 period");
}

// These cases fix where the format switches. 999999 and 0.0001 stay fixed, while 1234567 and
// 0.000025 turn scientific, with the precision as digits after the point. Fixed output drops
// trailing zeros and the point (1.5, 3, 1200). Scientific output keeps them (2.5000e-5), and its
// exponents carry no plus sign or leading zeros.
TEST(CompactNumber, FixedAndScientific) {
    const struct {
        int precision;
        double value;
        const char* text;
    } cases[] = {
        {3, 1200.0, "1200"},
        {6, 1.5, "1.5"},
        {4, 0.0, "0"},
        {4, 1234567.0, "1.2346e6"},
        {4, 0.000025, "2.5000e-5"},
        {4, 0.00001, "1.0000e-5"},
        {4, 0.0001, "0.0001"},
        {4, 999999.0, "999999"},
        {4, -0.5, "-0.5"},
        {3, 1901.9550008654, "1901.955"},
        {4, 3.0, "3"},
        {2, -2e7, "-2.00e7"},
        {4, std::nan(""), "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor_model::compact_number(c.precision, c.value), c.text) << c.value;
}

TEST(MappingSummary, CustomMappingNamesItselfWithTheRoot) {
    // In Scala keyboard-mapping order: 12 keys, MIDI range 0 to 127, middle note 62, reference
    // note 69 at 440 Hz, octave at degree 12, then an identity map. Even this plain map counts as
    // custom, and the root shown is the middle note.
    const std::string kbm = "! m.kbm\n12\n0\n127\n62\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
    const auto scale = test::validated("mapped", test::equal_text(12, "2/1", 1200.0), kbm);
    EXPECT_EQ(editor_model::mapping_summary(scale.preset(), scale.prepared()),
              "Custom keyboard mapping \xC2\xB7 root MIDI 62");
}

// An explicit non-empty hint wins. With no hint or an empty one, the built-in idea appears only
// for the seven-note 2:1 scale without a keyboard mapping. The same notes over 3:1, twelve notes,
// or a preset whose kbm_text is set, even to empty text, give an empty string.
TEST(PlayingIdea, FactoryHintThenBuiltInForUnmappedSevenNoteOctaves) {
    const auto seven = test::validated(
        "seven", test::scala_text("x", {"200.0", "400.0", "500.0", "700.0", "900.0", "1100.0", "2/1"}));
    const auto seven_tritave = test::validated(
        "s3", test::scala_text("x", {"200.0", "400.0", "500.0", "700.0", "900.0", "1100.0", "3/1"}));
    const auto twelve = test::edo(12);
    const std::string builtin(editor_model::BUILTIN_PLAYING_IDEA);
    EXPECT_EQ(editor_model::playing_idea(std::nullopt, seven.preset(), seven.prepared()), builtin);
    EXPECT_EQ(editor_model::playing_idea(std::string(), seven.preset(), seven.prepared()), builtin);
    EXPECT_EQ(editor_model::playing_idea(std::string("Hum."), seven.preset(), seven.prepared()), "Hum.");
    EXPECT_EQ(editor_model::playing_idea(std::nullopt, seven_tritave.preset(), seven_tritave.prepared()), "");
    EXPECT_EQ(editor_model::playing_idea(std::nullopt, twelve.preset(), twelve.prepared()), "");
    auto mapped = seven.preset();
    mapped.kbm_text = "";
    EXPECT_EQ(editor_model::playing_idea(std::nullopt, mapped, seven.prepared()), "");
}

// The description is blanked when it equals the display name once surrounding whitespace is
// ignored; a supplied text replaces the preset's description.
TEST(ShownDescription, BlankWhenItRepeatsTheName) {
    harmel_core::Preset preset;
    preset.display_name = " Pelog ";
    preset.description = "Pelog\n";
    EXPECT_EQ(editor_model::shown_description(std::nullopt, preset), "");
    EXPECT_EQ(editor_model::shown_description(std::string("Javanese gamelan"), preset), "Javanese gamelan");
    preset.description = "Seven-note gamelan tuning";
    EXPECT_EQ(editor_model::shown_description(std::nullopt, preset), "Seven-note gamelan tuning");
}

// Names follow the nearest 100-cent step: 49.9 rounds to unison, 50.0 up to a minor second, and
// 1088.3 to 1100, a major seventh. Values below zero stay Unison and anything past 1200, such as
// 1900, stays Octave.
TEST(ScaleDiagram, IntervalNamesByNearestStep) {
    const struct {
        double cents;
        const char* name;
    } cases[] = {{-30.0, "Unison"},          {49.9, "Unison"},          {50.0, "Minor second"},
                 {386.3, "Major third"},     {498.0, "Perfect fourth"}, {600.0, "Tritone"},
                 {701.955, "Perfect fifth"}, {1088.3, "Major seventh"}, {1190.0, "Octave"},
                 {1900.0, "Octave"},         {1000.0, "Minor seventh"}, {840.0, "Minor sixth"}};
    for (const auto& c : cases)
        EXPECT_EQ(rendering::interval_name(c.cents), c.name) << c.cents;
}

// A hand-built shape from positions given as fractions of one period; equal keeps its default.
ScaleShape shape_of(std::vector<double> positions, double ratio) {
    ScaleShape shape;
    shape.positions = std::move(positions);
    shape.period_ratio = ratio;
    return shape;
}

// With the ring, each note is compared with the nearest 12 EDO step, and note numbers are
// one-based: 386.3 cents is 13.7 below 400, and 701.955 is 2.0 above 700. Without the ring the
// caption gives cents and the ratio from the root: one 13ED3 step is 1901.955 / 13 = 146.3 cents,
// and 3^(1/13) = 1.0882. With no note hovered and no ring, the caption is empty.
TEST(ScaleDiagram, CaptionsWithAndWithoutTheRing) {
    const auto twelve = ScaleShape::from_prepared(test::edo(12).prepared());
    const auto thirteen = ScaleShape::from_prepared(test::ed3(13).prepared());
    const auto just = shape_of({0.0, 386.3 / 1200.0, 701.955 / 1200.0, 1088.3 / 1200.0}, 2.0);
    const struct {
        const ScaleShape* shape;
        std::optional<std::size_t> note;
        bool ring;
        const char* caption;
    } cases[] = {
        {&twelve, 0, true, "Root \xC2\xB7 0 cents\nOne turn = one octave"},
        {&twelve, 4, true, "Note 5 \xC2\xB7 Major third\nMatches 12 EDO"},
        {&twelve, 11, true, "Note 12 \xC2\xB7 Major seventh\nMatches 12 EDO"},
        {&just, 1, true, "Note 2 \xC2\xB7 Major third\n13.7 cents below"},
        {&just, 2, true, "Note 3 \xC2\xB7 Perfect fifth\n2.0 cents above"},
        {&twelve, std::nullopt, true, "12 EDO reference\nHover a note to compare"},
        {&thirteen, std::nullopt, false, ""},
        {&thirteen, 0, false, "Root \xC2\xB7 0 cents\nOne turn = 3.0000:1"},
        {&thirteen, 1, false,
         "Note 2 \xC2\xB7 146.3 cents\n\xE2\x89\x88"
         "1.0882:1 from root"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rendering::diagram_caption(*c.shape, c.note, c.ring), c.caption) << c.caption;
    }
}

// The ring needs a 2:1 period exactly, since 2 + 1e-8 already fails. At 160 points it shows with
// both flags off. At 56 points it shows only when the last flag is set, and at 24 points the third
// flag brings it back.
TEST(ScaleDiagram, RingOnlyForOctavesOnLargeOrHoveredDiagrams) {
    EXPECT_TRUE(rendering::ring_shown(2.0, 160.0f, false, false));
    EXPECT_FALSE(rendering::ring_shown(3.0, 160.0f, true, true)); // 13ED3 never shows it
    EXPECT_FALSE(rendering::ring_shown(2.0 + 1e-8, 160.0f, false, true));
    EXPECT_FALSE(rendering::ring_shown(2.0, 56.0f, false, false));
    EXPECT_TRUE(rendering::ring_shown(2.0, 56.0f, false, true));
    EXPECT_TRUE(rendering::ring_shown(2.0, 24.0f, true, false));
}

// A point at `radius` from the centre in the direction of `position` (clockwise from twelve o'clock).
ImVec2 point_at(ImVec2 c, double position, float radius) {
    // Position 0 gives -pi/2, which points up because screen y grows downward; larger positions
    // then turn clockwise.
    const double angle = position * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
    return ImVec2(c.x + radius * static_cast<float>(std::cos(angle)),
                  c.y + radius * static_cast<float>(std::sin(angle)));
}

TEST(ScaleDiagram, HoverPicksTheSpokeUnderThePointer) {
    const ImVec2 c(100.0f, 100.0f);
    const float radius = rendering::diagram_radius(160.0f); // 62.6
    const std::vector<double> twelve{0,        1 / 12.0, 2 / 12.0, 3 / 12.0, 4 / 12.0,  5 / 12.0,
                                     6 / 12.0, 7 / 12.0, 8 / 12.0, 9 / 12.0, 10 / 12.0, 11 / 12.0};
    EXPECT_NEAR(radius, 62.6087f, 1e-3f);
    // Straight up is the root, straight right the fourth note (90 degrees clockwise), down the seventh.
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, ImVec2(100.0f, 60.0f)), 0u);
    // A pointer 40 points right of the centre sits a quarter turn round, position 3/12, which is
    // index 3.
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, ImVec2(140.0f, 100.0f)), 3u);
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, ImVec2(100.0f, 150.0f)), 6u);
    // Beyond the circle the projection stops at the radius: 8 points past the dot still hovers, 10 not.
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, ImVec2(100.0f, 100.0f - radius - 8.0f)), 0u);
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, ImVec2(100.0f, 100.0f - radius - 10.0f)),
              std::nullopt);
    // The dead centre: 19.9 points out hovers nothing even on a spoke; 20 points does.
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, ImVec2(100.0f, 100.0f - 19.9f)), std::nullopt);
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, ImVec2(100.0f, 100.0f - 20.0f)), 0u);
    // Between two spokes 30 degrees apart at radius 50, the nearer one wins.
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, point_at(c, 0.7 / 12.0, 50.0f)), 1u);
    EXPECT_EQ(rendering::hovered_note(twelve, c, radius, point_at(c, 0.3 / 12.0, 50.0f)), 0u);
    // A circle too small to reach past the dead centre senses nothing.
    EXPECT_EQ(rendering::hovered_note(twelve, c, rendering::diagram_radius(24.0f), ImVec2(100.0f, 80.0f)),
              std::nullopt);
}

TEST(ScaleDiagram, FirstNoteKeepsATieAndALaterOneNeedsToBeStrictlyCloser) {
    const ImVec2 c(0.0f, 0.0f);
    const float radius = 60.0f;
    // Two notes at the same place: the first is kept.
    EXPECT_EQ(rendering::hovered_note(std::vector<double>{0.0, 0.25, 0.25}, c, radius, ImVec2(40.0f, 3.0f)),
              1u);
    // A later note strictly closer replaces an earlier one in reach.
    const double a = 0.25, b = 0.25 + 4.0 / 360.0; // 4 degrees apart, both within 9 points at radius 40
    // near_b lies on b's spoke at radius 40, about 40·sin(4°) = 2.8 points from a's spoke, so b's
    // index wins in either order: 2 in the first list, 1 in the second.
    const ImVec2 near_b = point_at(c, b, 40.0f);
    EXPECT_EQ(rendering::hovered_note(std::vector<double>{0.0, a, b}, c, radius, near_b), 2u);
    EXPECT_EQ(rendering::hovered_note(std::vector<double>{0.0, b, a}, c, radius, near_b), 1u);
}

// A library entry with only its id set.
library::Entry entry(const char* id) {
    library::Entry e;
    e.id = id;
    return e;
}

// A current id that is absent, or not in the list, starts from an end: forward gives the first
// entry, backward the last. Stepping past either end gives nothing, and ids are matched
// case-sensitively, so factory:B counts as absent.
TEST(StepTarget, NeighbourInTheListWithoutWrap) {
    const library::Entry a = entry("factory:a"), b = entry("factory:b"), c = entry("user:/c.scl");
    const std::vector<const library::Entry*> list{&a, &b, &c};
    const struct {
        std::optional<std::string> current;
        int direction;
        std::optional<std::string> target;
    } cases[] = {
        {std::nullopt, 1, "factory:a"}, {std::nullopt, -1, "user:/c.scl"},
        {"factory:zz", 1, "factory:a"}, {"factory:zz", -1, "user:/c.scl"},
        {"factory:a", 1, "factory:b"},  {"factory:a", -1, std::nullopt},
        {"factory:b", -1, "factory:a"}, {"user:/c.scl", 1, std::nullopt},
        {"factory:B", 1, "factory:a"}, // exact comparison only
    };
    for (const auto& step : cases) {
        EXPECT_EQ(editor::neighbour_entry(list, step.current, step.direction), step.target)
            << step.current.value_or("-") << " " << step.direction;
    }
    EXPECT_EQ(editor::neighbour_entry({}, std::nullopt, 1), std::nullopt);
}

// Empty slots are skipped in both directions. The start slot need not be occupied itself, as 4 and
// 31 show, and with no occupied slot beyond the start the result is nothing.
TEST(StepTarget, OccupiedSlotsAroundTheActiveOne) {
    std::vector<std::optional<std::string>> slots(32);
    slots[2] = "a";
    slots[5] = "b";
    slots[9] = "c";
    EXPECT_EQ(editor::occupied_neighbour(slots, 5, -1), 2u);
    EXPECT_EQ(editor::occupied_neighbour(slots, 5, 1), 9u);
    EXPECT_EQ(editor::occupied_neighbour(slots, 4, 1), 5u);
    EXPECT_EQ(editor::occupied_neighbour(slots, 2, -1), std::nullopt);
    EXPECT_EQ(editor::occupied_neighbour(slots, 9, 1), std::nullopt);
    EXPECT_EQ(editor::occupied_neighbour(slots, 31, -1), 9u);
}

// The pair holds the one-based position of the active slot and a count up to one past the highest
// slot that is occupied or set in the mask. Slots 0 and 3 give 4, and mask bit 6 raises it to 7.
// Mask bits do not count toward the two occupied slots: slot 0 alone with mask 0b1111 gives
// nothing.
TEST(SetLine, NeedsTwoOccupiedSlotsAndCountsAllocatedOnes) {
    std::vector<std::optional<std::string>> slots(32);
    slots[0] = "a";
    EXPECT_EQ(editor::set_position(slots, 0b1111u, 0), std::nullopt);
    slots[3] = "b";
    EXPECT_EQ(editor::set_position(slots, 0u, 0), std::pair(std::size_t{1}, std::size_t{4}));
    EXPECT_EQ(editor::set_position(slots, 1u << 6, 3), std::pair(std::size_t{4}, std::size_t{7}));
}

} // namespace

namespace {

TEST(ScaleDiagram, NotesWrittenAsRatiosShowTheirRatio) {
    const auto octave =
        test::validated("ji", test::scala_text("ji", {"9/8", "5/4 ! third", "701.955", "2/1"}));
    const auto fifth = test::validated("fifth", test::scala_text("fifth", {"6/5", " 3/2"}));
    const auto with_ratios = ScaleShape::from_scale(octave);
    const auto ratio_period = ScaleShape::from_scale(fifth);
    const struct {
        const ScaleShape* shape;
        std::size_t note;
        bool ring;
        const char* caption;
    } cases[] = {
        {&with_ratios, 1, true, "Note 2 \xC2\xB7 9/8 \xC2\xB7 Major second\n3.9 cents above"},
        {&with_ratios, 2, true, "Note 3 \xC2\xB7 5/4 \xC2\xB7 Major third\n13.7 cents below"},
        {&with_ratios, 3, true, "Note 4 \xC2\xB7 Perfect fifth\n2.0 cents above"}, // written in cents
        {&ratio_period, 1, false, "Note 2 \xC2\xB7 6/5\n315.6 cents from root"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rendering::diagram_caption(*c.shape, c.note, c.ring), c.caption);

    // A 2/1 period still reads as 1 octave in the summary, while the detail line names it as
    // written.
    EXPECT_EQ(with_ratios.summary(), "4 notes \xC2\xB7 1 octave");
    EXPECT_EQ(with_ratios.period_detail(), "Period 2/1 \xC2\xB7 1200 cents");
    EXPECT_EQ(ratio_period.summary(), "2 notes \xC2\xB7 3/2 period");
    EXPECT_EQ(ratio_period.period_detail(), "Period 3/2 \xC2\xB7 701.955 cents");
    // A period in cents keeps the ratio's number; one written as a ratio shows that ratio.
    EXPECT_EQ(
        ScaleShape::from_scale(test::validated("c", test::scala_text("c", {"950.0", "1901.955"}))).summary(),
        "2 notes \xC2\xB7 \xE2\x89\x88"
        "3:1 period");
    EXPECT_EQ(ScaleShape::from_scale(test::ed3(13)).summary(), "13 equal steps \xC2\xB7 3/1 period");
}

} // namespace
