// Key capture for the host and the keyboard shortcuts.
#include <gtest/gtest.h>

#include "editor/input_rules.hpp"

namespace {

using namespace harmel::editor;

// The first flag wins over the rest. With it off, either of the other two flags gives UndoKeys,
// and none gives None.
TEST(KeyCapture, Rules) {
    EXPECT_EQ(key_capture(true, false, false), KeyCapture::All);
    EXPECT_EQ(key_capture(true, true, true), KeyCapture::All);
    EXPECT_EQ(key_capture(false, true, false), KeyCapture::UndoKeys);
    EXPECT_EQ(key_capture(false, false, true), KeyCapture::UndoKeys);
    EXPECT_EQ(key_capture(false, false, false), KeyCapture::None);

    const std::uint32_t keys[] = {'z', 'Z', 'y', 'b', ' ', 0xE000};
    for (std::uint32_t key : keys) {
        EXPECT_TRUE(captures_key(KeyCapture::All, key));
        EXPECT_FALSE(captures_key(KeyCapture::None, key));
        // Under UndoKeys only 'z' and 'Z' are captured; 'y', 'b', space and 0xE000 go on to the
        // host.
        EXPECT_EQ(captures_key(KeyCapture::UndoKeys, key), key == 'z' || key == 'Z') << key;
    }
}

TEST(KeyCapture, ListKeysKeepTheListsKeysAndPassTheRestToTheHost) {
    // A text field outranks the list; the list outranks the undo keys alone.
    EXPECT_EQ(key_capture(true, false, false, true), KeyCapture::All);
    // A fourth flag set with the first off gives ListKeys, even though the second and third flags
    // alone would give UndoKeys.
    EXPECT_EQ(key_capture(false, true, true, true), KeyCapture::ListKeys);
    // Only the modes that keep keys beyond the undo keys ask for keyboard focus.
    EXPECT_TRUE(wants_focus(KeyCapture::ListKeys));
    EXPECT_TRUE(wants_focus(KeyCapture::All));
    EXPECT_FALSE(wants_focus(KeyCapture::UndoKeys));
    EXPECT_FALSE(wants_focus(KeyCapture::None));

    // Escape, Return, the four arrows and z stay; letters, space and the function keys go on to the host.
    const std::uint32_t kept[] = {0x1B, 0x0D, 0xE00C, 0xE00D, 0xE00E, 0xE00F, 'z', 'Z'};
    // 0xE00B and 0xE010 sit just outside the kept range 0xE00C to 0xE00F, which fixes both ends of
    // that range.
    const std::uint32_t passed[] = {'b', ' ', 'y', 0xE000, 0xE00B, 0xE010, 0x08, 0x7F};
    for (std::uint32_t key : kept)
        EXPECT_TRUE(captures_key(KeyCapture::ListKeys, key)) << key;
    for (std::uint32_t key : passed)
        EXPECT_FALSE(captures_key(KeyCapture::ListKeys, key)) << key;
}

// Command with z undoes (-1), command with shift and z or with y redoes (+1), and z without
// command does nothing.
TEST(Shortcuts, SetHistoryOnlyWhenNothingElseHoldsTheKeys) {
    const ShortcutKeys undo{.command = true, .z = true};
    const ShortcutKeys redo_shift{.command = true, .shift = true, .z = true};
    const ShortcutKeys redo_y{.command = true, .y = true};
    const ShortcutKeys plain_z{.z = true};
    EXPECT_EQ(shortcuts({}, undo).set_history, -1);
    EXPECT_EQ(shortcuts({}, redo_shift).set_history, 1);
    EXPECT_EQ(shortcuts({}, redo_y).set_history, 1);
    EXPECT_EQ(shortcuts({}, plain_z).set_history, 0);

    // Each state sets a single flag, and any one of them is enough to leave the set history alone.
    const ShortcutState blocked[] = {
        {.draft_open = true}, {.text_field_focused = true}, {.modal_open = true},
        {.popup_open = true}, {.job_running = true},        {.command_queued = true},
    };
    for (const ShortcutState& s : blocked) {
        EXPECT_EQ(shortcuts(s, undo).set_history, 0);
        EXPECT_EQ(shortcuts(s, redo_y).set_history, 0);
    }
}

TEST(Shortcuts, DraftHistoryWhileADraftIsOpen) {
    const ShortcutState draft{.draft_open = true};
    EXPECT_EQ(shortcuts(draft, {.command = true, .z = true}).draft_step, -1);
    EXPECT_EQ(shortcuts(draft, {.command = true, .shift = true, .z = true}).draft_step, 1);
    // A focused text field keeps command-z for itself even while a draft is open.
    EXPECT_EQ(
        shortcuts({.draft_open = true, .text_field_focused = true}, {.command = true, .z = true}).draft_step,
        0);
    // Without an open draft, undo goes to the set history instead, so draft_step stays 0.
    EXPECT_EQ(shortcuts({}, {.command = true, .z = true}).draft_step, 0);
}

// Command with b toggles the library. search_focus is true when it opens, false when it closes,
// and unset when it opens from the set view. Modals, drafts and a plain b block it; Escape only
// closes an open library.
TEST(Shortcuts, LibraryToggleAndEscape) {
    const ShortcutKeys ctrl_b{.command = true, .b = true};
    auto open = shortcuts({}, ctrl_b);
    EXPECT_TRUE(open.library_changed);
    EXPECT_TRUE(open.library_open);
    EXPECT_EQ(open.search_focus, true);

    auto open_set_view = shortcuts({.set_view = true}, ctrl_b);
    EXPECT_TRUE(open_set_view.library_open);
    EXPECT_FALSE(open_set_view.search_focus.has_value());

    auto close = shortcuts({.library_open = true}, ctrl_b);
    EXPECT_TRUE(close.library_changed);
    EXPECT_FALSE(close.library_open);
    EXPECT_EQ(close.search_focus, false);

    EXPECT_FALSE(shortcuts({.modal_open = true}, ctrl_b).library_changed);
    EXPECT_FALSE(shortcuts({.draft_open = true}, ctrl_b).library_changed);
    EXPECT_FALSE(shortcuts({}, {.b = true}).library_changed);

    const ShortcutKeys escape{.escape = true};
    auto closed = shortcuts({.library_open = true}, escape);
    EXPECT_TRUE(closed.library_changed);
    EXPECT_FALSE(closed.library_open);
    EXPECT_FALSE(shortcuts({}, escape).library_changed);
    // Each state keeps Escape for something else, so the open library stays open.
    const ShortcutState keep[] = {
        {.modal_open = true, .library_open = true},
        {.popup_open = true, .library_open = true},
        {.draft_open = true, .library_open = true},
        {.library_open = true, .replacing_occupied_slot = true},
        {.text_field_focused = true, .library_open = true},
    };
    for (const ShortcutState& s : keep)
        EXPECT_FALSE(shortcuts(s, escape).library_changed);
}

} // namespace
