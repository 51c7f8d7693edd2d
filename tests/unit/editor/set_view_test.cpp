// The Set panel's decisions, as tables.
#include <gtest/gtest.h>

#include "editor/set_view.hpp"

namespace {

using namespace harmel::editor;

constexpr std::uint32_t bits(std::initializer_list<int> slots) {
    std::uint32_t out = 0;
    for (int s : slots) out |= 1u << s;
    return out;
}

TEST(SetView, RowsAreOccupiedOrAllocatedSlotsInOrderAndTheAddRowNeedsAFreeSlot) {
    const SetView view{bits({0, 4}), bits({2, 4})};
    EXPECT_EQ(view.rows(), (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_TRUE(view.has_free_slot());
    EXPECT_FALSE((SetView{0xFFFF0000u, 0x0000FFFFu}.has_free_slot()));
    EXPECT_TRUE((SetView{0xFFFF0000u, 0x00007FFFu}.has_free_slot()));
    EXPECT_EQ((SetView{0xFFFFFFFFu, 0}.rows().size()), 32u);
}

TEST(SetView, ClearTooltipSaysRemoveOnlyWhenNoOccupiedSlotFollows) {
    const SetView view{bits({0, 3, 31}), bits({5})};
    struct Case {
        std::size_t slot;
        const char* tooltip;
    };
    for (const Case c : {Case{0, CLEAR_SLOT_TOOLTIP}, Case{3, CLEAR_SLOT_TOOLTIP}, Case{5, CLEAR_SLOT_TOOLTIP},
                         Case{31, REMOVE_SLOT_TOOLTIP}}) {
        EXPECT_STREQ(view.clear_tooltip(c.slot), c.tooltip) << c.slot;
    }
    const SetView tail{bits({1, 2}), bits({6})};
    EXPECT_STREQ(tail.clear_tooltip(2), REMOVE_SLOT_TOOLTIP);
    EXPECT_STREQ(tail.clear_tooltip(6), REMOVE_SLOT_TOOLTIP); // an allocated empty slot is not occupied
    EXPECT_STREQ(tail.clear_tooltip(1), CLEAR_SLOT_TOOLTIP);
}

TEST(SetView, AppendZoneMovesToTheLastOccupiedSlot) {
    EXPECT_EQ((SetView{bits({0, 3, 7}), bits({9})}.append_move_target()), 7u);
    EXPECT_EQ((SetView{0, bits({1, 2})}.append_move_target()), 0u);
    EXPECT_EQ((SetView{bits({31}), 0}.append_move_target()), 31u);
}

TEST(SlotDrop, InsertionPointFromThePointersHalfOfTheRowThenTheDestination) {
    // Row of slot r spans 100..125; the pointer's half decides the insertion point.
    struct Case {
        std::size_t from, row;
        std::optional<float> pointer;
        std::size_t insertion, destination;
    };
    const Case cases[] = {
        {2, 5, 105.0f, 5, 4},          // upper half of a later row: just before it
        {2, 5, 120.0f, 6, 5},          // lower half: just after it
        {5, 2, 101.0f, 2, 2},          // upper half of an earlier row
        {5, 2, 124.0f, 3, 3},          // lower half of an earlier row
        {2, 5, std::nullopt, 6, 5},    // unknown pointer: after the row
        {3, 3, 101.0f, 3, 3},          // onto itself, upper half: stays
        {3, 3, 124.0f, 4, 3},          // onto itself, lower half: stays
        {0, 31, 124.0f, 32, 31},       // after the last slot
        {2, 5, 112.5f, 6, 5},          // the exact middle counts as the lower half
    };
    for (const Case& c : cases) {
        const std::size_t insertion = slot_drop_position(c.row, 100.0f, 125.0f, c.pointer);
        EXPECT_EQ(insertion, c.insertion) << c.from << " onto " << c.row;
        EXPECT_EQ(move_destination(c.from, insertion), c.destination) << c.from << " onto " << c.row;
    }
}

TEST(SlotDrop, RememberedIndicesFollowTheMovedScales) {
    struct Case {
        std::size_t from, to, index, mapped;
    };
    const Case cases[] = {
        {2, 5, 2, 5}, {2, 5, 3, 2}, {2, 5, 5, 4}, {2, 5, 6, 6}, {2, 5, 1, 1},
        {5, 2, 5, 2}, {5, 2, 2, 3}, {5, 2, 4, 5}, {5, 2, 6, 6}, {5, 2, 1, 1},
        {4, 4, 4, 4}, {4, 4, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remap_after_move(c.index, c.from, c.to), c.mapped) << c.from << "->" << c.to << " index " << c.index;
    }
    // The mapping is a permutation: no two slots land on one index.
    for (std::size_t from : {0u, 3u, 9u}) {
        for (std::size_t to : {0u, 4u, 9u}) {
            std::vector<bool> seen(10, false);
            for (std::size_t i = 0; i < 10; ++i) {
                const std::size_t m = remap_after_move(i, from, to);
                ASSERT_LT(m, 10u);
                EXPECT_FALSE(seen[m]);
                seen[m] = true;
            }
        }
    }
}

TEST(SlotDrop, RememberedIndicesFollowARemovedSlot) {
    EXPECT_EQ(remap_after_remove(1, 3), 1u);
    EXPECT_EQ(remap_after_remove(3, 3), std::nullopt);
    EXPECT_EQ(remap_after_remove(4, 3), 3u);
    EXPECT_EQ(remap_after_remove(31, 0), 30u);
    // The same numbers a move of the removed slot to the end gives every other slot.
    for (std::size_t i = 0; i < 32; ++i) {
        if (i != 5) EXPECT_EQ(remap_after_remove(i, 5), remap_after_move(i, 5, 31)) << i;
    }
}

TEST(FollowActive, SelectionFollowsAutomationOnlyFromThePreviousActiveSlot) {
    struct Case {
        const char* name;
        std::size_t active;
        std::optional<std::size_t> last_active;
        bool targets_slot;
        std::size_t selected;
        std::optional<std::size_t> last_selected;
        std::size_t new_selected;
        std::optional<std::size_t> scroll;
    };
    const Case cases[] = {
        {"automation moves the selection with it", 4, 1, false, 1, 1, 4, 4},
        {"selection elsewhere stays, list shows the active row", 4, 1, false, 2, 2, 2, 4},
        {"a slot on show keeps the selection", 4, 1, true, 1, 1, 1, 4},
        {"first frame scrolls to the active row", 3, std::nullopt, false, 0, std::nullopt, 0, 3},
        {"nothing changed: no scrolling", 3, 3, false, 3, 3, 3, std::nullopt},
        {"a new selection is scrolled to", 3, 3, false, 6, 3, 6, 6},
        {"a forgotten last selection scrolls to the selection", 3, 3, false, 3, std::nullopt, 3, 3},
    };
    for (const Case& c : cases) {
        const Following f = follow_active(c.active, c.last_active, c.targets_slot, c.selected, c.last_selected);
        EXPECT_EQ(f.selected, c.new_selected) << c.name;
        EXPECT_EQ(f.scroll_to, c.scroll) << c.name;
    }
}

} // namespace
