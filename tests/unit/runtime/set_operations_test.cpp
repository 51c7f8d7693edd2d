// Set operations and the edit history: slots, flags, engine, mailbox, host position and undo labels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harmel_core/runtime.hpp"
#include "scales.hpp"

namespace {

using harmel_core::Shared;
using runtime_test::edo;
using runtime_test::project_with;
using Labels = std::pair<std::optional<std::string>, std::optional<std::string>>;

// The exact text `append_prepared` fails with when no slot is free; the full-set test compares it
// character for character, so it must track any change to that message.
constexpr const char* FULL = "All 32 slots have been added. Select a slot to replace its contents.";

// Lists the display name of every slot in the snapshot, with "-" for an empty one, then trims
// trailing "-" entries. Expected vectors therefore stop at the last filled slot: scales in slots
// 0, 1 and 3 give {"a", "b", "-", "d"}, not 32 entries.
std::vector<std::string> slot_names(Shared& shared) {
    std::vector<std::string> names;
    for (const auto& slot : shared.snapshot().slots) names.push_back(slot ? slot->display_name : "-");
    while (!names.empty() && names.back() == "-") names.pop_back();
    return names;
}

// Reads the selected slot index from a fresh snapshot, so it reflects the last completed
// operation.
std::size_t position(Shared& shared) { return shared.snapshot().parameters.position; }

// Name of the tuning `publication` currently reports. When the position selects an empty slot,
// this is the name of the tuning being held.
std::string published_name(Shared& shared) { return shared.publication(0.0).name; }

// Replaces the whole state with a prepared project. A failed restore prints the returned error
// text.
void restore(Shared& shared, const harmel_core::ValidatedProject& project) {
    auto restored = shared.restore_prepared(project);
    ASSERT_TRUE(restored.has_value()) << restored.error();
}

// After an operation that leaves one scale: it alone stands in slot 0 and is published, the Set is off,
// the position is 0 and the host is asked to follow, and the operation is one undo step named `label`.
void expect_single_scale(Shared& shared, const std::string& name, const char* label) {
    // One snapshot serves the flag and position checks below; `slot_names` takes its own.
    const auto project = shared.snapshot();
    EXPECT_EQ(slot_names(shared), std::vector<std::string>{name});
    EXPECT_EQ(project.allocated_slots, 1U);
    EXPECT_FALSE(project.scale_set);
    EXPECT_EQ(project.parameters.position, 0U);
    // The request mask has only bit 0 set, parameter 0 being the position, and `edit_request(0)`
    // gives the value the host is asked to move to.
    EXPECT_EQ(shared.take_edit_requests(), 1U);
    EXPECT_EQ(shared.edit_request(0), 0.0);
    EXPECT_EQ(published_name(shared), name);
    // The pair is {undo label, redo label}; nullopt means that side of the history is empty.
    EXPECT_EQ(shared.history_labels(), (Labels{label, std::nullopt}));
}

// Slots 0–3 are filled and allocated. Clearing slot 2 empties it but keeps its allocation, so the
// add must skip it and land in slot 4, the lowest unallocated slot.
TEST(SetOperations, AddFillsTheLowestFreeUnallocatedSlot) {
    Shared shared;
    restore(shared, project_with({{0, edo(5)}, {1, edo(6)}, {2, edo(7)}, {3, edo(8)}}));
    ASSERT_TRUE(shared.clear(2).has_value()); // slot 2: empty but still allocated (slot 3 follows)
    // Bit i of `allocated_slots` stands for slot i; 0b100 is slot 2.
    EXPECT_NE(shared.snapshot().allocated_slots & 0b100U, 0U);
    auto added = shared.append_prepared(edo(9));
    ASSERT_TRUE(added.has_value());
    // Slots 0–3 are all allocated, so the first unallocated index is 4.
    EXPECT_EQ(*added, 4U);
    EXPECT_EQ(slot_names(shared), (std::vector<std::string>{"5 EDO", "6 EDO", "-", "8 EDO", "9 EDO"}));
    // With more than one scale present, the Set flag turns on.
    EXPECT_TRUE(shared.snapshot().scale_set);
    EXPECT_EQ(shared.history_labels(), (Labels{"Add scale", std::nullopt}));
}

// The default project holds one scale in slot 0, and 31 adds fill slots 1–31, so all 32 slots hold
// scales.
TEST(SetOperations, AddToAFullSetFailsAndRecordsNothing) {
    Shared shared;
    for (int i = 1; i < 32; ++i) ASSERT_TRUE(shared.append_prepared(edo(i + 1)).has_value());
    ASSERT_TRUE(shared.undo_edit(false).has_value()); // leaves one free slot…
    ASSERT_TRUE(shared.undo_edit(true).has_value());  // …and fills it again
    // Snapshot and labels are captured so the failed add can be shown to change neither the
    // project nor the history.
    const auto before = shared.snapshot();
    const auto labels = shared.history_labels();
    auto added = shared.append_prepared(edo(40));
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error(), FULL);
    EXPECT_EQ(shared.snapshot(), before);
    EXPECT_EQ(shared.history_labels(), labels);
}

// The default project holds 12 EDO in slot 0 only. Selecting empty slot 1 keeps 12 EDO audible
// until the add fills slot 1, which the position already selects.
TEST(SetOperations, AddingIntoTheSelectedEmptySlotIsAudibleAtOnce) {
    Shared shared;
    shared.set_parameter_value(0, 1.0);
    EXPECT_EQ(published_name(shared), "12 EDO"); // holding
    ASSERT_EQ(shared.append_prepared(edo(19)).value(), 1U);
    const auto publication = shared.publication(0.0);
    EXPECT_EQ(publication.name, "19 EDO");
    // Note 0 of a 19-division scale tuned with note 69 at 440 Hz sits 69/19 ≈ 3.63 octaves below
    // 440, which `log_of_edo_note(19, 0)` computes.
    EXPECT_NEAR(std::log2(publication.frequencies[0]), runtime_test::log_of_edo_note(19, 0), 1e-9);
}

TEST(SetOperations, ReplaceChecksTheIndexAndUpdatesTheSelectedSlot) {
    Shared shared;
    // Valid slot indices are 0–31, so index 32 fails.
    auto failed = shared.assign_prepared(32, edo(7));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Invalid slot");
    // A failed replace leaves both sides of the history empty.
    EXPECT_EQ(shared.history_labels(), Labels{});

    // Slot 0 is the selected slot, so the replacement is published at once.
    ASSERT_TRUE(shared.assign_prepared(0, edo(7, "Seven")).has_value());
    EXPECT_EQ(published_name(shared), "Seven");
    // A single scale leaves the Set flag off.
    EXPECT_FALSE(shared.snapshot().scale_set);
    EXPECT_EQ(shared.history_labels(), (Labels{"Replace scale", std::nullopt}));

    // Replacing with an equal preset changes nothing and records nothing.
    ASSERT_TRUE(shared.undo_edit(false).has_value());
    ASSERT_TRUE(shared.undo_edit(true).has_value());
    // Undo then redo left "Seven" in slot 0, so this assignment is equal to what is there.
    ASSERT_TRUE(shared.assign_prepared(0, edo(7, "Seven")).has_value());
    EXPECT_EQ(shared.history_labels(), (Labels{"Replace scale", std::nullopt}));
    // One undo empties the undo side, showing that the equal replace above added no step.
    ASSERT_TRUE(shared.undo_edit(false).has_value());
    EXPECT_EQ(shared.history_labels(), (Labels{std::nullopt, "Replace scale"}));
}

// The only scale sits in slot 3 with position 3. Clearing it must not leave the project empty;
// instead the scale is kept and moved to slot 0.
TEST(SetOperations, ClearingTheOnlyScaleKeepsItInSlotZero) {
    Shared shared;
    restore(shared, project_with({{3, edo(7, "Only")}}, 3));
    ASSERT_TRUE(shared.clear(3).has_value());
    expect_single_scale(shared, "Only", "Clear slot");
}

TEST(SetOperations, ClearingTheSelectedSlotSelectsTheFirstFilledSlot) {
    Shared shared;
    restore(shared, project_with({{0, edo(5)}, {2, edo(7)}, {4, edo(9)}}, 2));
    // Parameter 2 is the reference. This pending value must still be in the mailbox after the
    // clear rewrites parameter 0.
    shared.set_parameter_value(2, 450.0); // a pending host value survives the fold
    ASSERT_TRUE(shared.clear(2).has_value());
    // Slot 0 is the first filled slot once slot 2 is cleared, so the position moves there and the
    // host is asked to follow.
    EXPECT_EQ(position(shared), 0U);
    EXPECT_EQ(shared.take_edit_requests(), 1U);
    EXPECT_EQ(shared.edit_request(0), 0.0);
    EXPECT_EQ(shared.mailbox().base()[0], 0.0);
    EXPECT_EQ(shared.mailbox().base()[2], 450.0);
    EXPECT_EQ(shared.mailbox().sequence() % 2, 0U);
    EXPECT_EQ(published_name(shared), "5 EDO");

    // Clearing another slot keeps the position and does not ask the host.
    ASSERT_TRUE(shared.clear(4).has_value());
    EXPECT_EQ(position(shared), 0U);
    EXPECT_EQ(shared.take_edit_requests(), 0U);

    auto failed = shared.clear(32);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Invalid slot");
}

TEST(SetOperations, MoveRejectsBadIndicesAndEmptySources) {
    Shared shared;
    restore(shared, project_with({{0, edo(5)}, {1, edo(6)}}));
    // These cover a source out of range, a target out of range, an empty source (slot 5), and both
    // indices out of range.
    const std::pair<std::size_t, std::size_t> bad[] = {{32, 0}, {0, 32}, {5, 0}, {40, 41}};
    for (const auto& [from, to] : bad) {
        auto moved = shared.move_slot(from, to);
        ASSERT_FALSE(moved.has_value());
        EXPECT_EQ(moved.error(), "Invalid slot move") << from << "->" << to;
    }
    // Moving a slot onto itself succeeds but records no history step.
    ASSERT_TRUE(shared.move_slot(1, 1).has_value());
    EXPECT_EQ(shared.history_labels(), Labels{});
}

TEST(SetOperations, MoveKeepsTheSameScaleAudibleAndTellsTheHost) {
    struct Case {
        std::size_t from, to, selected, expected;
        std::uint32_t mask;
    };
    // Scales sit in 0–3 and 6. Moving 2→6 carries the selected slot to 6. Moving 6→1 shifts slots
    // 1–5 up one, so selection 3 follows 8 EDO to 4. Moving 1→3 leaves selection 0 untouched, so
    // no request is sent (mask 0).
    const Case cases[] = {{2, 6, 2, 6, 1}, {6, 1, 3, 4, 1}, {1, 3, 0, 0, 0}};
    for (const auto& c : cases) {
        Shared shared;
        restore(shared, project_with({{0, edo(5)}, {1, edo(6)}, {2, edo(7)}, {3, edo(8)}, {6, edo(11)}}, c.selected));
        const std::string audible = published_name(shared);
        ASSERT_TRUE(shared.move_slot(c.from, c.to).has_value());
        EXPECT_EQ(position(shared), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(published_name(shared), audible);
        EXPECT_EQ(shared.take_edit_requests(), c.mask);
        if (c.mask != 0) {
            // The host is told the new index of the scale it was playing.
            EXPECT_EQ(shared.edit_request(0), static_cast<double>(c.expected));
        }
        EXPECT_EQ(shared.history_labels(), (Labels{"Reorder scales", std::nullopt}));
    }
}

// A move rotates the range between its two ends. Moving 0→4 shifts slots 1–4 down by one and puts
// the moved scale in slot 4.
TEST(SetOperations, MoveRotatesSlotsAndAllocatesTheRange) {
    Shared shared;
    restore(shared, project_with({{0, edo(5)}, {1, edo(6)}, {2, edo(7)}}));
    ASSERT_TRUE(shared.move_slot(0, 4).has_value());
    EXPECT_EQ(slot_names(shared), (std::vector<std::string>{"6 EDO", "7 EDO", "-", "-", "5 EDO"}));
    // Bits 0–2 keep their earlier allocation, so slot 2 is empty yet still allocated. Bit 4 is
    // added for the moved scale, and slot 3 stays unallocated.
    EXPECT_EQ(shared.snapshot().allocated_slots, 0b10111U); // moving never drops an allocation
    ASSERT_TRUE(shared.move_slot(4, 0).has_value());
    EXPECT_EQ(slot_names(shared), (std::vector<std::string>{"5 EDO", "6 EDO", "7 EDO"}));
}

// Removing a slot closes the gap: later slots and their allocation move up, the set position stays on
// its scale where the scale is still there, and the host follows whenever the number changed.
TEST(SetOperations, RemoveSlotMovesLaterSlotsUpAndFollowsTheScale) {
    // `names` is trimmed like `slot_names`. `allocated` is the mask after removal. `position` and
    // `audible` are the selected slot and the published name after removal.
    struct Case {
        std::size_t removed, selected;
        std::vector<std::string> names;
        std::uint32_t allocated;
        std::size_t position;
        std::string audible;
    };
    // Slots 0-3 and 6 hold scales; 4 and 5 are kept empty for automation.
    const Case cases[] = {
        {2, 6, {"5 EDO", "6 EDO", "8 EDO", "-", "-", "11 EDO"}, 0b111111U, 5, "11 EDO"}, // a later scale
                                                                                         // moves up
        {2, 1, {"5 EDO", "6 EDO", "8 EDO", "-", "-", "11 EDO"}, 0b111111U, 1, "6 EDO"},  // an earlier one
                                                                                         // stays
        {2, 2, {"5 EDO", "6 EDO", "8 EDO", "-", "-", "11 EDO"}, 0b111111U, 0, "5 EDO"},  // its own scale is
                                                                                         // gone
        {4, 6, {"5 EDO", "6 EDO", "7 EDO", "8 EDO", "-", "11 EDO"}, 0b111111U, 5, "11 EDO"}, // an empty kept
                                                                                             // slot
        {6, 3, {"5 EDO", "6 EDO", "7 EDO", "8 EDO"}, 0b111111U, 3, "8 EDO"}, // the last scale: nothing moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "remove " << c.removed << " with " << c.selected << " selected");
        Shared shared;
        // `project_with` allocates only assigned slots, giving 0b1001111 for slots 0–3 and 6.
        auto start =
            project_with({{0, edo(5)}, {1, edo(6)}, {2, edo(7)}, {3, edo(8)}, {6, edo(11)}}, c.selected);
        ASSERT_EQ(start.project.allocated_slots, 0b1001111U);
        // Adds bits 4 and 5, so two empty slots are kept allocated and must move up with the rest.
        start.project.allocated_slots = 0b1111111U;
        restore(shared, start);
        ASSERT_TRUE(shared.remove_slot(c.removed).has_value());
        const auto project = shared.snapshot();
        EXPECT_EQ(slot_names(shared), c.names);
        EXPECT_EQ(project.allocated_slots, c.allocated);
        EXPECT_EQ(project.parameters.position, c.position);
        // The mailbox copy of parameter 0 must agree with the new position whether or not it
        // changed.
        EXPECT_EQ(shared.mailbox().base()[0], static_cast<double>(c.position));
        EXPECT_EQ(published_name(shared), c.audible);
        // The host is only asked to follow when the removal renumbered the selected scale.
        const bool renumbered = c.position != c.selected;
        EXPECT_EQ(shared.take_edit_requests(), renumbered ? 1U : 0U);
        if (renumbered) {
            EXPECT_EQ(shared.edit_request(0), static_cast<double>(c.position));
        }
        EXPECT_EQ(shared.history_labels(), (Labels{"Remove slot", std::nullopt}));
    }
}

// Removing the only scale, in slot 3, keeps it and puts it in slot 0, just as clearing does.
TEST(SetOperations, RemovingTheOnlyScaleKeepsItAndBadIndicesFail) {
    Shared shared;
    restore(shared, project_with({{3, edo(7, "Only")}}, 3));
    ASSERT_TRUE(shared.remove_slot(3).has_value());
    expect_single_scale(shared, "Only", "Remove slot");

    auto failed = shared.remove_slot(32);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Invalid slot");
    // A free slot has nothing to remove: nothing changes and nothing is recorded.
    ASSERT_TRUE(shared.remove_slot(20).has_value());
    EXPECT_EQ(shared.history_labels(), (Labels{"Remove slot", std::nullopt}));
}

// One undo step brings the slot and the numbers back; the position returns with them.
TEST(EditHistory, UndoAndRedoARemoval) {
    Shared shared;
    restore(shared, project_with({{0, edo(5)}, {1, edo(6)}, {2, edo(7)}, {3, edo(8)}}, 3));
    // Removing slot 1 shifts 8 EDO from slot 3 to slot 2, and the position follows it to 2.
    ASSERT_TRUE(shared.remove_slot(1).has_value());
    EXPECT_EQ(position(shared), 2U);
    (void)shared.take_edit_requests();
    ASSERT_TRUE(shared.undo_edit(false).has_value());
    EXPECT_EQ(slot_names(shared), (std::vector<std::string>{"5 EDO", "6 EDO", "7 EDO", "8 EDO"}));
    // Undo brings back slot 1 and returns the position to 3, asking the host to follow.
    EXPECT_EQ(position(shared), 3U);
    EXPECT_EQ(shared.edit_request(0), 3.0);
    EXPECT_EQ(published_name(shared), "8 EDO");
    EXPECT_EQ(shared.history_labels(), (Labels{std::nullopt, "Remove slot"}));
    ASSERT_TRUE(shared.undo_edit(true).has_value());
    // Redo repeats the removal, and the position again follows 8 EDO to 2.
    EXPECT_EQ(slot_names(shared), (std::vector<std::string>{"5 EDO", "7 EDO", "8 EDO"}));
    EXPECT_EQ(position(shared), 2U);
    EXPECT_EQ(published_name(shared), "8 EDO");
}

TEST(SetOperations, ClearScaleSetKeepsTheActiveScale) {
    Shared shared;
    restore(shared, project_with({{0, edo(5)}, {1, edo(6)}, {2, edo(7)}}, 2));
    // Position 2 selects 7 EDO, which survives as the single scale in slot 0.
    ASSERT_TRUE(shared.clear_scale_set().has_value());
    expect_single_scale(shared, "7 EDO", "Clear scale set");
}

TEST(SetOperations, ClearScaleSetWhileHoldingKeepsTheRetainedTuning) {
    Shared shared;
    restore(shared, project_with({{0, edo(5)}, {1, edo(6)}}, 1));
    // Slot 3 is empty, so the tuning from slot 1 is held under its name.
    shared.set_parameter_value(0, 3.0); // empty: holds 6 EDO, named "6 EDO"
    const auto held = shared.publication(0.0);
    ASSERT_TRUE(shared.clear_scale_set().has_value());
    EXPECT_EQ(slot_names(shared), std::vector<std::string>{"6 EDO"});
    const auto after = shared.publication(0.0);
    EXPECT_EQ(after.name, "6 EDO");
    // All 128 note frequencies match the held tuning, so clearing the Set leaves pitch unchanged.
    for (std::size_t i = 0; i < 128; ++i) EXPECT_NEAR(after.frequencies[i], held.frequencies[i], 1e-9);
}

TEST(SetOperations, EnableScaleSetSwitchesFlagsWithoutHistory) {
    Shared shared;
    auto project = project_with({{0, edo(5)}});
    // `set_collapsed` is set so the test can show `enable_scale_set` turns it off.
    project.project.set_collapsed = true;
    restore(shared, project);
    // Turns the Set on and uncollapses it, even with a single scale, without adding a history
    // step.
    shared.enable_scale_set();
    const auto snapshot = shared.snapshot();
    EXPECT_TRUE(snapshot.scale_set);
    EXPECT_FALSE(snapshot.set_collapsed);
    EXPECT_EQ(shared.history_labels(), Labels{});
}

TEST(EditHistory, UndoAndRedoAnAddition) {
    Shared shared;
    // The reference is set before the add, and again to 460 after it.
    shared.set_parameter_value(2, 450.0);
    ASSERT_EQ(shared.append_prepared(edo(19)).value(), 1U);
    shared.set_parameter_value(0, 1.0);
    shared.set_parameter_value(2, 460.0);
    // Undo removes slot 1. Because the user moved to slot 1 after the add, the position is kept at
    // 1 (now empty), and the host is still asked to follow it.
    ASSERT_TRUE(shared.undo_edit(false).has_value());
    EXPECT_EQ(slot_names(shared), std::vector<std::string>{"12 EDO"});
    // The user moved to slot 1 after the change: the position stays, the reference is not undone.
    EXPECT_EQ(position(shared), 1U);
    EXPECT_EQ(shared.snapshot().parameters.reference, 460.0);
    EXPECT_EQ(shared.take_edit_requests(), 1U);
    EXPECT_EQ(shared.edit_request(0), 1.0);
    EXPECT_EQ(shared.history_labels(), (Labels{std::nullopt, "Add scale"}));

    // Undo on an empty undo side succeeds and sends no request.
    ASSERT_TRUE(shared.undo_edit(false).has_value()); // nothing left: nothing happens
    EXPECT_EQ(shared.take_edit_requests(), 0U);

    // Redo refills slot 1, which the position already selects, so 19 EDO is heard again.
    ASSERT_TRUE(shared.undo_edit(true).has_value());
    EXPECT_EQ(slot_names(shared), (std::vector<std::string>{"12 EDO", "19 EDO"}));
    EXPECT_EQ(published_name(shared), "19 EDO");
    EXPECT_EQ(shared.history_labels(), (Labels{"Add scale", std::nullopt}));
}

TEST(EditHistory, UndoRestoresThePositionWhenTheUserDidNotMove) {
    Shared shared;
    restore(shared, project_with({{0, edo(5)}, {1, edo(6)}, {2, edo(7)}}, 2));
    // 7 EDO moves to slot 0 and the position follows it to 0.
    ASSERT_TRUE(shared.move_slot(2, 0).has_value());
    EXPECT_EQ(position(shared), 0U);
    // The position was not changed after the move, so undo returns it to 2 with the scale.
    ASSERT_TRUE(shared.undo_edit(false).has_value());
    EXPECT_EQ(position(shared), 2U);
    EXPECT_EQ(shared.edit_request(0), 2.0);
    EXPECT_EQ(published_name(shared), "7 EDO");
}

TEST(EditHistory, KeepsThirtyTwoUndoSteps) {
    Shared shared;
    // Makes 33 replacements with edo(2) to edo(34). The history keeps 32 of them.
    for (int i = 0; i < 33; ++i) ASSERT_TRUE(shared.assign_prepared(0, edo(i + 2)).has_value());
    int undone = 0;
    while (shared.history_labels().first) {
        ASSERT_TRUE(shared.undo_edit(false).has_value());
        ++undone;
    }
    EXPECT_EQ(undone, 32);
    // The oldest step (12 EDO to 2 EDO) fell out of the history, so undoing stops at 2 EDO.
    EXPECT_EQ(slot_names(shared), std::vector<std::string>{"2 EDO"}); // the first change cannot be undone
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(shared.undo_edit(true).has_value());
    EXPECT_EQ(slot_names(shared), std::vector<std::string>{"34 EDO"});
}

TEST(EditHistory, ANewEditForgetsRedoAndARestoreForgetsEverything) {
    Shared shared;
    ASSERT_TRUE(shared.append_prepared(edo(7)).has_value());
    ASSERT_TRUE(shared.undo_edit(false).has_value());
    // A new edit after an undo drops the redo side, which held "Add scale".
    ASSERT_TRUE(shared.assign_prepared(0, edo(9)).has_value());
    EXPECT_EQ(shared.history_labels(), (Labels{"Replace scale", std::nullopt}));
    // Restoring a project clears both sides of the history.
    restore(shared, project_with({{0, edo(5)}}));
    EXPECT_EQ(shared.history_labels(), Labels{});
}

} // namespace
