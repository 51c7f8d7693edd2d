// The library list's decisions: filters, lesson order, the category menu and what a choice does.
#include <gtest/gtest.h>

#include "editor/library_filter.hpp"
#include "editor/library_list.hpp"

namespace {

using namespace harmel;
using editor::AppendCommand;
using editor::AssignCommand;
using editor::ChoiceState;
using editor_model::LibraryFilter;
using editor_model::PickMode;

// Builds an entry whose name equals its id. For "user:" ids, scl_path is the text after the
// five-character prefix, e.g. "user:/s/d.scl" gives "/s/d.scl".
library::Entry entry(std::string id, std::string category, std::vector<std::string> tags = {}) {
    library::Entry e;
    e.id = std::move(id);
    e.name = e.id;
    e.category = std::move(category);
    e.tags = std::move(tags);
    if (e.id.starts_with("user:")) e.scl_path = e.id.substr(5);
    return e;
}

// Maps entries to their ids so that results compare as plain strings.
std::vector<std::string> ids(const std::vector<const library::Entry*>& entries) {
    std::vector<std::string> out;
    for (const auto* e : entries)
        out.push_back(e->id);
    return out;
}

class Filtering : public ::testing::Test {
protected:
    // Six entries in library order. a and e carry the guide tag and a lesson tag, b carries the
    // guide tag alone, and d carries a lesson tag without the guide tag. d and f are user entries,
    // in "User" and "User/sub".
    std::vector<library::Entry> entries{
        entry("factory:a", "Factory/Equal Divisions/Octave", {"lesson:03", "listening-guide"}),
        entry("factory:b", "Factory/Just", {"listening-guide"}),
        entry("factory:c", "Factory/Just"),
        entry("user:/s/d.scl", "User", {"lesson:01"}),
        entry("factory:e", "Factory/Equal Divisions/Octave", {"listening-guide", "lesson:01"}),
        entry("user:/s/sub/f.scl", "User/sub"),
    };
    // The pointers refer into `entries` and stay valid while the fixture lives.
    std::vector<const library::Entry*> all() const {
        std::vector<const library::Entry*> out;
        for (const auto& e : entries)
            out.push_back(&e);
        return out;
    }
};

TEST_F(Filtering, CategoryAndLibraryFiltersKeepLibraryOrderAndGuideSortsByLesson) {
    // "factory:zzz" names no entry, so a favorite that is missing from the library adds no row.
    const std::set<std::string> favorites{"factory:c", "user:/s/d.scl", "factory:zzz"};
    struct Case {
        const char* category;
        LibraryFilter filter;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"All categories",
         LibraryFilter::All,
         {"factory:a", "factory:b", "factory:c", "user:/s/d.scl", "factory:e", "user:/s/sub/f.scl"}},
        {"All categories", LibraryFilter::Favorites, {"factory:c", "user:/s/d.scl"}},
        {"All categories", LibraryFilter::Factory, {"factory:a", "factory:b", "factory:c", "factory:e"}},
        {"All categories", LibraryFilter::User, {"user:/s/d.scl", "user:/s/sub/f.scl"}},
        {"Factory/Just", LibraryFilter::All, {"factory:b", "factory:c"}},
        {"Factory/Just", LibraryFilter::User, {}},
        // Exact match only: a parent category does not admit its children.
        {"Factory/Equal Divisions", LibraryFilter::All, {}},
        {"User", LibraryFilter::All, {"user:/s/d.scl"}},
        // Untagged guide entries first (stable), then by lesson text; a lesson tag without the guide tag is
        // not admitted.
        {"Listening guide", LibraryFilter::All, {"factory:b", "factory:e", "factory:a"}},
        {"Listening guide", LibraryFilter::Favorites, {}},
    };
    // The trace for "Listening guide": b has no lesson tag and comes first, then e (lesson:01) and
    // a (lesson:03); d has a lesson tag but no guide tag, so it is excluded.
    for (const Case& c : cases) {
        EXPECT_EQ(ids(editor::filter_entries(all(), c.category, c.filter, favorites)), c.expected)
            << c.category << " / " << static_cast<int>(c.filter);
    }
}

TEST_F(Filtering, CategoryMenuListsDistinctSortedCategoriesTheLibraryFilterAdmits) {
    using V = std::vector<std::string>;
    // Each category appears once and in sorted order, even though two entries share "Factory/Just"
    // and two share the Octave category.
    const V everything{"Factory/Equal Divisions/Octave", "Factory/Just", "User", "User/sub"};
    EXPECT_EQ(editor::menu_categories(entries, LibraryFilter::All), everything);
    // Favorites narrows rows but not the menu, which lists the same categories as All.
    EXPECT_EQ(editor::menu_categories(entries, LibraryFilter::Favorites), everything);
    EXPECT_EQ(editor::menu_categories(entries, LibraryFilter::Factory),
              (V{"Factory/Equal Divisions/Octave", "Factory/Just"}));
    EXPECT_EQ(editor::menu_categories(entries, LibraryFilter::User), (V{"User", "User/sub"}));
}

TEST(LibraryMenuText, CategoryLabelSeparatesLevelsWithAngleQuote) {
    // Levels are joined by the angle-quote bytes with a space on each side; a one-level category
    // is unchanged.
    EXPECT_EQ(editor::category_label("Factory/Equal Divisions/Octave"),
              "Factory \xE2\x80\xBA Equal Divisions \xE2\x80\xBA Octave");
    EXPECT_EQ(editor::category_label("User"), "User");
}

TEST(LibraryFilterButtons, ClickingTheActiveFilterReturnsToAll) {
    struct Case {
        LibraryFilter current, clicked, expected;
    };
    const Case cases[] = {
        {LibraryFilter::All, LibraryFilter::Favorites, LibraryFilter::Favorites},
        {LibraryFilter::Favorites, LibraryFilter::Favorites, LibraryFilter::All},
        {LibraryFilter::Favorites, LibraryFilter::User, LibraryFilter::User},
        {LibraryFilter::Factory, LibraryFilter::Factory, LibraryFilter::All},
    };
    // Clicking the filter already active returns to All; clicking any other filter selects that
    // one.
    for (const Case& c : cases)
        EXPECT_EQ(editor::toggled_filter(c.current, c.clicked), c.expected);
}

TEST(LibraryChoice, DirectLoadAppendAndAddTargetFollowTheSetState) {
    struct Case {
        std::size_t occupied;
        bool uses_set;
        bool selected_occupied;
        PickMode mode;
        bool direct;
        bool append;
        // The command that add produces: AssignCommand carries a slot, 4 for the selected slot or
        // 9 for the pick slot, and AppendCommand carries none.
        editor::Command add; // with selected slot 4 and pick slot 9
        bool ends_pick_mode;
    };
    const Case cases[] = {
        // One scale loaded: choosing and adding replace it in the selected slot.
        {1, false, true, PickMode::None, true, false, AssignCommand{"x", 4}, false},
        {1, true, true, PickMode::Replace, true, false, AssignCommand{"x", 4}, false},
        // Appending to a Set that holds one scale never replaces it.
        {1, true, true, PickMode::Append, false, true, AppendCommand{"x"}, false},
        {0, false, false, PickMode::None, false, false, AssignCommand{"x", 0}, true},
        {0, false, false, PickMode::Append, false, false, AssignCommand{"x", 0}, true},
        // A Set: add appends while an occupied slot is selected...
        {2, true, true, PickMode::None, false, true, AppendCommand{"x"}, false},
        {5, true, false, PickMode::Append, false, true, AppendCommand{"x"}, false},
        // ...fills the selected empty slot...
        {2, true, false, PickMode::None, false, false, AssignCommand{"x", 4}, true},
        // ...and replaces the pick slot while replacing.
        {2, true, true, PickMode::Replace, false, false, AssignCommand{"x", 9}, true},
        {3, true, false, PickMode::Replace, false, false, AssignCommand{"x", 9}, true},
    };
    // For example, case 7 (two occupied slots, Set in use, empty selected slot, no pick mode) is
    // neither direct nor append. Add assigns to selected slot 4 and ends the pick mode.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ChoiceState s;
        s.occupied_slots = c.occupied;
        s.uses_scale_set = c.uses_set;
        s.selected_occupied = c.selected_occupied;
        s.pick_mode = c.mode;
        s.selected_slot = 4;
        s.pick_slot = 9;
        EXPECT_EQ(editor::direct_load(s), c.direct) << "case " << i;
        EXPECT_EQ(editor::will_append(s), c.append) << "case " << i;
        const editor::AddAction action = editor::add_action(s, "x");
        EXPECT_EQ(action.command, c.add) << "case " << i;
        EXPECT_EQ(action.end_pick_mode, c.ends_pick_mode) << "case " << i;
    }
}

// Sources are indexed by slot; a null source stands for a slot whose scale came from no library
// entry.
TEST(LibraryHighlight, TheEntryOnShowIsThePreviewElseTheShownSlotsSource) {
    using editor_model::FollowActive;
    using editor_model::LibraryEntryTarget;
    using editor_model::SlotTarget;
    const std::vector<std::optional<std::string>> sources{"factory:a", std::nullopt, "user:/s/c.scl"};
    struct Case {
        editor_model::ViewTarget target;
        std::size_t active;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {LibraryEntryTarget{"factory:z"}, 0, "factory:z"}, // a preview wins over any slot
        {FollowActive{}, 0, "factory:a"},                  // the active slot's source
        {FollowActive{}, 2, "user:/s/c.scl"},
        {FollowActive{}, 1, std::nullopt},   // an edited scale came from no entry
        {SlotTarget{2}, 0, "user:/s/c.scl"}, // an inspected slot, not the active one
        {SlotTarget{1}, 0, std::nullopt},
        {SlotTarget{7}, 0, std::nullopt}, // past the slots: nothing
    };
    // A SlotTarget past the end of the sources (7 against 3) gives nullopt instead of reading out
    // of range.
    for (const auto& c : cases) {
        EXPECT_EQ(editor::entry_on_show(c.target, c.active, sources), c.expected)
            << c.target.index() << " " << c.active;
    }
}

TEST(LibraryChoice, AddButtonTooltipNamesWhereTheScaleGoes) {
    // The slot index is zero-based, and the tooltip shows it one-based: index 2 reads "Slot 3".
    EXPECT_EQ(editor::add_button_tooltip(true, true, 2), "Add to scale set");
    EXPECT_EQ(editor::add_button_tooltip(false, true, 2), "Load into Slot 3");
    EXPECT_EQ(editor::add_button_tooltip(false, false, 0), "Load current tuning");
}

TEST(LibraryListScroll, OnlyVisibleRowsAndTheLeastMoveToShowARow) {
    // 100 points of a 17-point list show rows 0..5 (row 5 partly).
    EXPECT_EQ(editor::visible_rows(0, 100, 5000).first, 0u);
    EXPECT_EQ(editor::visible_rows(0, 100, 5000).last, 6u);
    EXPECT_EQ(editor::visible_rows(170, 100, 5000).first, 10u);
    EXPECT_EQ(editor::visible_rows(170, 100, 5000).last, 16u);
    EXPECT_EQ(editor::visible_rows(170, 100, 12).last, 12u);
    struct Case {
        float scroll;
        std::size_t row;
        float expected;
    };
    // Traces: row 10 ends at 187, which needs a scroll of 87. Row 2 starts at 34. Row 24 ends at
    // 425, within the view's 440, so the scroll stays 340. Row 25 ends at 442, which needs a
    // scroll of 342.
    const Case cases[] = {
        {0, 3, 0},              // already in view
        {0, 10, 11 * 17 - 100}, // below: its bottom edge meets the view's
        {340, 2, 34},           // above: its top edge meets the view's
        {340, 24, 340},         // the last row fully in view
        {340, 25, 342},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(editor::scroll_to_show(c.scroll, 100, c.row), c.expected) << c.row;
}

} // namespace
