// The engine: building from a project, parameter offsets, slot changes with morphs, holding, moves.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "harmel_core/engine.hpp"
#include "scales.hpp"

namespace {

using harmel_core::Engine;
using harmel_core::NOTE_COUNT;
using harmel_core::Parameters;
using runtime_test::edo;
using runtime_test::log_of_edo_note;
using runtime_test::project_with;

// Returns a copy of p with only the slot index changed. update() treats a changed position as a
// switch to another slot.
Parameters with_position(Parameters p, std::size_t position) {
    p.position = position;
    return p;
}

// Tables are in log2 units (octaves). Each of the 128 notes must equal its EDO value plus a
// constant offset within 1e-9, and a failure prints the note number.
void expect_edo_table(const harmel_core::LogTable& table, int steps, double offset = 0.0) {
    for (int note = 0; note < 128; ++note) {
        EXPECT_NEAR(table[static_cast<std::size_t>(note)], log_of_edo_note(steps, note) + offset, 1e-9) << note;
    }
}

TEST(Engine, BuildsFromTheSelectedSlotWithOffset) {
    auto validated = project_with({{0, edo(12)}, {1, edo(19, "Nineteen")}}, 1);
    // The offset is log2(432/440) for the reference (about -0.0265) plus -2/12 for the transpose
    // (about -0.1667). Transpose is in twelfths of an octave even though the selected scale is
    // 19-EDO.
    validated.project.parameters.reference = 432.0;
    validated.project.parameters.transpose = -2;
    const Engine engine = Engine::from_validated(validated);
    EXPECT_EQ(engine.name, "Nineteen");
    EXPECT_FALSE(engine.holding);
    EXPECT_EQ(engine.period_ratio, 2.0);
    expect_edo_table(engine.current_log, 19, std::log2(432.0 / 440.0) - 2.0 / 12.0);
    // Right after building there is no morph: the start, current and target tables are equal, the
    // duration is 0 and progress reports 1.
    EXPECT_EQ(engine.start_log, engine.current_log);
    EXPECT_EQ(engine.target_log, engine.current_log);
    EXPECT_EQ(engine.morph_duration, 0.0);
    EXPECT_EQ(engine.progress(), 1.0);
    // Slots hold handles that share the validated scales rather than separate copies.
    EXPECT_TRUE(engine.slots[0]->same_handle(*validated.scales[0]));
}

TEST(Engine, EmptySelectedSlotHoldsRetainedOrDefaultTuning) {
    // Position 3 has no scale. Without a held table, the engine holds the 12-EDO default under
    // that name.
    auto plain = project_with({{0, edo(12)}}, 3);
    const Engine fallback = Engine::from_validated(plain);
    EXPECT_TRUE(fallback.holding);
    EXPECT_EQ(fallback.name, "12 EDO");
    EXPECT_EQ(fallback.period_ratio, 2.0);
    expect_edo_table(fallback.current_log, 12);

    auto retained = project_with({{0, edo(12)}}, 3);
    // A uniform 8.5 table, so any recomputation from a slot would show up in the check below.
    retained.project.held_log = std::vector<double>(128, 8.5);
    retained.project.held_name = "Kept";
    const Engine held = Engine::from_validated(retained);
    EXPECT_TRUE(held.holding);
    EXPECT_EQ(held.name, "Kept");
    for (double value : held.current_log) EXPECT_EQ(value, 8.5);
}

TEST(Engine, CreateReportsValidationErrors) {
    auto project = harmel_core::Project::default_project();
    // Validation rejects version 2, and create() returns its message, while the unchanged default
    // project builds.
    project.version = 2;
    auto engine = Engine::create(project);
    ASSERT_FALSE(engine.has_value());
    EXPECT_EQ(engine.error(), "Unsupported project version or slot count");
    EXPECT_TRUE(Engine::create(harmel_core::Project::default_project()).has_value());
}

TEST(Engine, ReferenceAndTransposeShiftEveryNoteAtOnce) {
    const auto validated = project_with({{0, edo(12)}});
    Engine engine = Engine::from_validated(validated);
    Parameters p = engine.parameters;
    p.reference = 460.0;
    p.transpose = 7;
    // A change to reference or transpose alone applies at once with no morph. The offset is
    // log2(460/440) ≈ 0.0642 plus 7/12 ≈ 0.5833.
    engine.update(p, validated.project, false);
    expect_edo_table(engine.current_log, 12, std::log2(460.0 / 440.0) + 7.0 / 12.0);
    EXPECT_EQ(engine.morph_duration, 0.0);
}

TEST(Engine, MorphTimeZeroJumpsInTheSameUpdate) {
    const auto validated = project_with({{0, edo(12)}, {1, edo(31)}});
    Engine engine = Engine::from_validated(validated);
    // With a zero morph time, the switch to slot 1 lands on the target table in the same update,
    // and the name follows the new slot.
    engine.update(with_position(engine.parameters, 1), validated.project, false);
    EXPECT_EQ(engine.current_log, engine.target_log);
    expect_edo_table(engine.current_log, 31);
    EXPECT_EQ(engine.name, "31 EDO");
}

TEST(Engine, MorphIsLinearAndEndsExactlyOnTarget) {
    const auto validated = project_with({{0, edo(12)}, {1, edo(24)}}, 0, 1000.0);
    Engine engine = Engine::from_validated(validated);
    // A morph time of 1000 ms becomes a duration of 1.0, so advance_morph takes seconds. The morph
    // starts at progress 0 from the current table.
    engine.update(with_position(engine.parameters, 1), validated.project, false);
    EXPECT_EQ(engine.morph_duration, 1.0);
    EXPECT_EQ(engine.progress(), 0.0);
    const auto start = engine.current_log;

    engine.advance_morph(0.25);
    EXPECT_DOUBLE_EQ(engine.progress(), 0.25);
    for (std::size_t i = 0; i < NOTE_COUNT; ++i) {
        // Interpolation is linear per note: after 0.25 s each entry is start + (target - start) *
        // 0.25.
        EXPECT_NEAR(engine.current_log[i], start[i] + (engine.target_log[i] - start[i]) * 0.25, 1e-12);
    }
    // Steps that must not move it backwards.
    const double no_moves[] = {-1.0, std::numeric_limits<double>::quiet_NaN(), 0.0};
    for (double dt : no_moves) {
        // A negative, NaN or zero step leaves progress unchanged.
        engine.advance_morph(dt);
        EXPECT_DOUBLE_EQ(engine.progress(), 0.25) << dt;
    }
    engine.advance_morph(5.0); // more than what is left: clamped, ends at once
    EXPECT_EQ(engine.morph_duration, 0.0);
    EXPECT_EQ(engine.current_log, engine.target_log); // bit for bit
    expect_edo_table(engine.current_log, 24);
}

// Which notes are unmapped while the engine changes between tunings that leave different keys unmapped.
TEST(Engine, NotesUnmappedAtEitherEndStayUnmappedThroughTheMorph) {
    // 12-key mapping without key 9 above the root (notes 9, 21, ... 117), and a range that stops at 126.
    const auto no_a = runtime_test::mapped_edo(
        12, "No A", "12\n0\n127\n60\n60\n440\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n");
    // The mapping range ends at 126, so note 127 is unmapped while key 9 is mapped.
    const auto short_top = runtime_test::mapped_edo(12, "Short", "0\n0\n126\n60\n69\n440\n0\n");
    const auto unmapped_of = [](const harmel_core::NoteMask& mask) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < NOTE_COUNT; ++i)
            if (!mask[i]) out.push_back(i);
        return out;
    };
    // Notes of key 9: 9 + 12k for k = 0..9, which stops at 117 because 129 is out of range.
    const std::vector<std::size_t> key_9 = {9, 21, 33, 45, 57, 69, 81, 93, 105, 117};
    std::vector<std::size_t> both = key_9;
    both.push_back(127);

    struct Case {
        const char* name;
        double morph_ms;
        std::vector<std::size_t> at_start, during, at_end;
    };
    // A jump replaces the unmapped set at once. A morph keeps the union of both ends until it
    // finishes, then keeps only the target's set.
    const Case cases[] = {
        {"jump", 0.0, key_9, {127}, {127}},
        {"morph", 1000.0, key_9, both, {127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto validated = project_with({{0, edo(12)}, {1, no_a}, {2, short_top}}, 1, c.morph_ms);
        Engine engine = Engine::from_validated(validated);
        // Slot 1 (no_a) is selected at build, so the key-9 notes start unmapped.
        EXPECT_EQ(unmapped_of(engine.mapped), c.at_start);
        engine.update(with_position(engine.parameters, 2), validated.project, false);
        EXPECT_EQ(unmapped_of(engine.mapped), c.during);
        engine.advance_morph(0.5);
        EXPECT_EQ(unmapped_of(engine.mapped), c.during);
        engine.advance_morph(0.5);
        EXPECT_EQ(unmapped_of(engine.mapped), c.at_end);
    }

    // A morph that starts from the middle of another keeps everything unmapped so far; an empty slot
    // freezes the filter with the tuning, and the next morph starts from there.
    const auto validated = project_with({{0, edo(12)}, {1, no_a}, {2, short_top}}, 1, 1000.0);
    // Half of a morph from no_a to short_top, then a switch to empty slot 5, freezes the union.
    // Moving on to the fully mapped slot 0 keeps that union until the new morph ends.
    Engine engine = Engine::from_validated(validated);
    engine.update(with_position(engine.parameters, 2), validated.project, false);
    engine.advance_morph(0.5);
    engine.update(with_position(engine.parameters, 5), validated.project, false);
    EXPECT_EQ(unmapped_of(engine.mapped), both);
    engine.update(with_position(engine.parameters, 0), validated.project, false);
    EXPECT_EQ(unmapped_of(engine.mapped), both);
    engine.advance_morph(1.0);
    EXPECT_EQ(unmapped_of(engine.mapped), std::vector<std::size_t>{});
}

TEST(Engine, MorphEndsInTheStepThatReachesItsDuration) {
    const auto validated = project_with({{0, edo(12)}, {1, edo(24)}}, 0, 1000.0);
    Engine engine = Engine::from_validated(validated);
    engine.update(with_position(engine.parameters, 1), validated.project, false);
    // Four steps of 0.25 s are exact in binary and sum to 1.0. After three steps the morph is
    // still running, and the fourth step must finish it.
    for (int step = 0; step < 3; ++step) engine.advance_morph(0.25);
    EXPECT_GT(engine.morph_duration, 0.0);
    engine.advance_morph(0.25);
    EXPECT_EQ(engine.morph_duration, 0.0);
    EXPECT_EQ(engine.current_log, engine.target_log);
}

TEST(Engine, TransposeDuringAMorphShiftsWithoutRestarting) {
    const auto validated = project_with({{0, edo(12)}, {1, edo(24)}}, 0, 1000.0);
    Engine engine = Engine::from_validated(validated);
    Parameters p = with_position(engine.parameters, 1);
    engine.update(p, validated.project, false);
    engine.advance_morph(0.5);
    const auto before = engine.current_log;
    // Transpose 12 adds 12/12 = 1.0 to every log value. It shifts the current and target tables
    // without restarting the morph, so progress stays at 0.5.
    p.transpose = 12;
    engine.update(p, validated.project, false);
    EXPECT_DOUBLE_EQ(engine.progress(), 0.5);
    for (std::size_t i = 0; i < NOTE_COUNT; ++i) EXPECT_DOUBLE_EQ(engine.current_log[i], before[i] + 1.0);
    engine.advance_morph(0.5);
    expect_edo_table(engine.current_log, 24, 1.0);
}

TEST(Engine, MorphTimeChangeAloneDoesNotTouchARunningMorph) {
    const auto validated = project_with({{0, edo(12)}, {1, edo(24)}}, 0, 1000.0);
    Engine engine = Engine::from_validated(validated);
    Parameters p = with_position(engine.parameters, 1);
    engine.update(p, validated.project, false);
    p.morph_ms = 10.0;
    // Changing only morph_ms leaves the running morph at its original duration of 1.0 s.
    engine.update(p, validated.project, false);
    EXPECT_EQ(engine.morph_duration, 1.0);
}

TEST(Engine, EmptySlotFreezesTheMorphAndAFilledSlotMorphsOnFromThere) {
    const auto validated = project_with({{0, edo(12)}, {1, edo(24)}, {3, edo(5)}}, 0, 1000.0);
    Engine engine = Engine::from_validated(validated);
    engine.update(with_position(engine.parameters, 1), validated.project, false);
    engine.advance_morph(0.5);
    const auto frozen = engine.current_log;

    // Empty slot 2 stops the morph where it stands: holding is set, the duration drops to 0, and
    // later steps do not move the table.
    engine.update(with_position(engine.parameters, 2), validated.project, false);
    EXPECT_TRUE(engine.holding);
    EXPECT_EQ(engine.morph_duration, 0.0);
    EXPECT_EQ(engine.name, "24 EDO"); // keeps publishing under the same name
    engine.advance_morph(0.5);
    EXPECT_EQ(engine.current_log, frozen);

    // Filling slot 3 morphs on from the frozen table, not from either of the earlier slot tables.
    engine.update(with_position(engine.parameters, 3), validated.project, false);
    EXPECT_FALSE(engine.holding);
    EXPECT_EQ(engine.start_log, frozen);
    EXPECT_EQ(engine.name, "5 EDO");
    engine.advance_morph(1.0);
    expect_edo_table(engine.current_log, 5);
}

TEST(Engine, ForcedUpdateRestartsTheChangeToTheSameSlot) {
    const auto validated = project_with({{0, edo(12)}}, 0, 500.0);
    Engine engine = Engine::from_validated(validated);
    engine.current_log.fill(9.0);
    // With the same slot and parameters, a normal update does nothing, even though current_log was
    // changed by hand.
    engine.update(engine.parameters, validated.project, false);
    EXPECT_EQ(engine.morph_duration, 0.0);
    // A forced update restarts the change: a 0.5 s morph (500 ms) from the 9.0 table back to
    // 12-EDO.
    engine.update(engine.parameters, validated.project, true);
    EXPECT_EQ(engine.morph_duration, 0.5);
    EXPECT_EQ(engine.start_log[0], 9.0);
    engine.advance_morph(0.5);
    expect_edo_table(engine.current_log, 12);
}

TEST(Engine, MoveSlotKeepsThePositionOnTheSameScale) {
    struct Case {
        std::size_t from, to, position, expected;
    };
    // A move removes the slot and inserts it at the target, and the position follows the scale it
    // pointed to. Moving 4 to 1 shifts slots 1..3 up, so position 2 becomes 3. Moving 2 to 5
    // shifts slots 3..5 down, so 4 becomes 3. A position outside the moved range stays put.
    const Case cases[] = {
        {2, 5, 2, 5}, {4, 1, 2, 3}, {2, 5, 4, 3}, {2, 5, 6, 6}, {5, 2, 5, 2}, {5, 2, 1, 1}, {3, 3, 3, 3}, {0, 31, 31, 30},
    };
    for (const auto& c : cases) {
        auto validated = project_with({{0, edo(5)}, {1, edo(6)}, {2, edo(7)}, {3, edo(8)}, {4, edo(9)}, {5, edo(10)}},
                                      c.position);
        Engine engine = Engine::from_validated(validated);
        const auto table = engine.current_log;
        const auto moved = engine.slots[c.from];
        engine.move_slot(c.from, c.to);
        EXPECT_EQ(engine.parameters.position, c.expected) << c.from << "->" << c.to << " at " << c.position;
        // The selected scale is the same one, so the table does not change.
        EXPECT_EQ(engine.current_log, table);
        // The source slot may be empty, so the handle check runs only when it held a scale.
        if (moved) {
            EXPECT_TRUE(engine.slots[c.to]->same_handle(*moved));
        }
    }
}

} // namespace
