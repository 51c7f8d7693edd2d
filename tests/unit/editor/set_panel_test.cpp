// The Set panel and the tab buttons through the real runtime, under synthetic pointer input.
#include <imgui_internal.h>

#include <optional>

#include "editor/set_view.hpp"
#include "set_rig.hpp"

namespace {

using namespace harmel;
using editor_model::FollowActive;
using editor_model::LibraryEntryTarget;
using editor_model::SlotTarget;
using editor_model::ViewTarget;
using Rig = test::SetRig;

// Distinct factory scales in slots 0..n-1; returns their names.
std::vector<std::string> distinct_slots(Rig& rig, const library::Library& library, std::shared_ptr<harmel_core::Shared>& shared,
                                        std::size_t n) {
    // Entries are taken from index 1 onward, so slot i holds library entry i + 1; later tests rely
    // on this, for example slot 2 matching entries().at(3).
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        auto scale = library.load_prepared(library.entries().at(i + 1).id);
        EXPECT_TRUE(scale.has_value());
        EXPECT_TRUE(shared->assign_prepared(i, *scale));
        names.push_back(scale->preset().display_name);
    }
    (void)rig;
    return names;
}

// Parameter 0 carries the active slot as a double; without the snapshot call the next frames would
// still see the old active slot.
void set_active(harmel_core::Shared& shared, std::size_t slot) {
    shared.set_parameter_value(0, static_cast<double>(slot));
    (void)shared.snapshot(); // folds the value into the engine, as a runtime cycle would
}

// Activating a slot must reach the host as one gesture on the set position and also reset the
// editor's transient state: pick mode, search focus and any running audition.
TEST_F(Rig, ActivatingASlotAsksTheHostForTheSetPosition) {
    distinct_slots(*this, *editor->library, shared, 3);
    editor->view_target = SlotTarget{1};
    editor->pick_mode = editor_model::PickMode::Append;
    editor->search_focus = true;
    // A live audition is started in both the editor and the shared state, so the test can show
    // that activation ends it in both places.
    editor->audition = harmel_core::default_scale();
    shared->set_auditioning(true);
    shared->audition_prepared(*editor->audition);
    editor->activate_slot(2);
    // The request for parameter 0 holds the chosen slot number as a double.
    EXPECT_EQ(shared->edit_request(0), 2.0);
    EXPECT_EQ(shared->pending_edit_requests(), 0u) << "the callback hands the request to the host";
    EXPECT_EQ(std::ranges::count(host_context->gestures, "set 0"), 1);
    EXPECT_EQ(editor->selected_slot, 2u);
    EXPECT_EQ(editor->view_target, ViewTarget{FollowActive{}});
    EXPECT_EQ(editor->pick_mode, editor_model::PickMode::None);
    EXPECT_FALSE(editor->search_focus);
    EXPECT_FALSE(editor->audition.has_value());
    EXPECT_FALSE(shared->audition_scale().has_value());
}

TEST_F(Rig, ClickingARowInspectsItAndDoubleClickingActivatesIt) {
    distinct_slots(*this, *editor->library, shared, 3);
    editor->pick_mode = editor_model::PickMode::Append;
    // Hover, press and release over row 1, one frame for each pointer state, make a single click.
    for (bool down : {false, true, false}) {
        ui.pointer(100, Rig::row_y(1), down);
        panel_frame();
    }
    EXPECT_EQ(editor->selected_slot, 1u);
    EXPECT_EQ(editor->view_target, ViewTarget{SlotTarget{1}});
    EXPECT_EQ(editor->pick_mode, editor_model::PickMode::None);
    // A single click only inspects the row, so nothing is asked of the host.
    EXPECT_EQ(shared->pending_edit_requests(), 0u);

    host_context->gestures.clear();
    // Two press and release pairs in successive frames count as a double click for ImGui; the
    // final up frame leaves the button released.
    for (bool down : {false, true, false, true, false, false}) {
        ui.pointer(100, Rig::row_y(2), down);
        panel_frame();
    }
    EXPECT_EQ(editor->selected_slot, 2u);
    EXPECT_EQ(editor->view_target, ViewTarget{FollowActive{}});
    EXPECT_EQ(shared->edit_request(0), 2.0);
    EXPECT_EQ(std::ranges::count(host_context->gestures, "set 0"), 1);
}

TEST_F(Rig, ClearingMovesTheSelectionOffSlotsThatGoAway) {
    struct Case {
        const char* name;
        std::size_t active, selected, cleared;
        std::size_t new_selected;
        ViewTarget new_target;
        bool position_moved; // the host hears the new set position
    };
    // Each case gives the active, selected and cleared slots and the expected selection, view
    // target and host notice, starting from three filled slots.
    const Case cases[] = {
        {"the last occupied slot, selected: its row goes, selection to the active slot", 0, 2, 2, 0, FollowActive{}, false},
        {"the active slot: the selection follows the new active slot", 1, 1, 1, 0, FollowActive{}, true},
        {"another slot: the selection stays", 0, 1, 2, 1, SlotTarget{1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from an empty set, so slot contents and the active slot do not carry
        // over from the case before.
        ASSERT_TRUE(shared->clear_scale_set());
        distinct_slots(*this, *editor->library, shared, 3);
        set_active(*shared, c.active);
        // A frame with the new active slot runs before the selection is overridden by hand, so
        // clear_slot sees the overridden selection.
        panel_frame();
        editor->selected_slot = c.selected;
        editor->view_target = SlotTarget{static_cast<unsigned>(c.selected)};
        (void)shared->take_edit_requests(); // what the set-up asked of the host
        // Cleared so that only gestures caused by clear_slot are counted.
        host_context->gestures.clear();
        editor->clear_slot(c.cleared);
        EXPECT_EQ(std::ranges::count(host_context->gestures, "set 0"), c.position_moved ? 1 : 0);
        EXPECT_EQ(slot_name(c.cleared), "(empty)");
        EXPECT_EQ(editor->selected_slot, c.new_selected);
        EXPECT_EQ(editor->view_target, c.new_target);
        EXPECT_EQ(shared->pending_edit_requests(), 0u);
    }
    editor->status_message.reset();
    // Slot 40 is outside the set: the only effect is a status message, and the host is not asked
    // for anything.
    editor->clear_slot(40);
    EXPECT_TRUE(editor->status_message.has_value());
    EXPECT_EQ(shared->pending_edit_requests(), 0u);
}

// Moving slot 1 to 3 shifts slots 2 and 3 up by one, so the active scale moves from 3 to 2 while
// the selection follows the moved scale to 3.
TEST_F(Rig, MovingKeepsTheSelectionOnTheSameScale) {
    const auto names = distinct_slots(*this, *editor->library, shared, 4);
    set_active(*shared, 3);
    panel_frame();
    editor->selected_slot = 1;
    editor->view_target = SlotTarget{1};
    editor->status_message = "old";
    editor->move_slot(1, 3);
    EXPECT_EQ(slot_name(3), names[1]);
    EXPECT_EQ(editor->selected_slot, 3u);
    EXPECT_EQ(editor->view_target, ViewTarget{SlotTarget{3}});
    EXPECT_EQ(editor->last_active_slot, 2u); // the active scale moved down by one
    EXPECT_FALSE(editor->last_selected_slot.has_value());
    EXPECT_FALSE(editor->status_message.has_value());
    EXPECT_EQ(shared->pending_edit_requests(), 0u);
    panel_frame();
    EXPECT_EQ(editor->selected_slot, 3u) << "the runtime's new active slot is not taken for automation";

    // A move from a slot outside the set fails with a status message and leaves the selection
    // where it was.
    editor->move_slot(20, 0);
    EXPECT_EQ(editor->status_message, "Invalid slot move");
    EXPECT_EQ(editor->selected_slot, 3u);
}

// Shift on the clear icon, or the row's context menu, takes the slot out: later slots move up, the
// selection stays on its scale, and one undo brings the slot back.
TEST_F(Rig, RemovingASlotMovesLaterSlotsUpAsOneUndoStep) {
    // Both paths must give the same result: slots after 1 move up, the active position goes from 3
    // to 2, the host hears it once, and one undo restores slot 1 and position 3.
    const float clear_x = 231.0f; // the clear icon at the row's right end
    for (const bool from_menu : {false, true}) {
        SCOPED_TRACE(from_menu ? "context menu" : "Shift + clear icon");
        ASSERT_TRUE(shared->clear_scale_set());
        const auto names = distinct_slots(*this, *editor->library, shared, 4);
        set_active(*shared, 3);
        panel_frame();
        editor->selected_slot = 3;
        editor->view_target = SlotTarget{3};
        (void)shared->take_edit_requests();
        host_context->gestures.clear();
        if (from_menu) {
            // The right button is set in ImGui's IO by hand; up, down and up over row 1 across
            // three frames opens the row's context menu.
            ui.io().MouseDown[1] = false;
            ui.pointer(100, Rig::row_y(1), false);
            panel_frame();
            ui.io().MouseDown[1] = true;
            panel_frame();
            ui.io().MouseDown[1] = false;
            panel_frame();
            // The internal context shows which popup is open, so the menu's window position gives
            // the first item's screen point.
            const ImGuiContext& g = ui.context();
            ASSERT_EQ(g.OpenPopupStack.Size, 1);
            const ImGuiWindow* menu = g.OpenPopupStack[0].Window;
            ASSERT_NE(menu, nullptr);
            // The first item, "Remove slot".
            const ImVec2 item(menu->Pos.x + menu->WindowPadding.x + 10.0f,
                              menu->Pos.y + menu->WindowPadding.y + 4.0f);
            for (bool down : {false, true, false}) {
                ui.pointer(item.x, item.y, down);
                panel_frame();
            }
        } else {
            // Shift held through the click turns the clear icon into removal; it is released
            // afterwards so later clicks clear in place.
            ui.io().KeyShift = true;
            for (bool down : {false, true, false}) {
                ui.pointer(clear_x, Rig::row_y(1), down);
                panel_frame();
            }
            ui.io().KeyShift = false;
        }
        EXPECT_EQ(slot_name(0), names[0]);
        EXPECT_EQ(slot_name(1), names[2]);
        EXPECT_EQ(slot_name(2), names[3]);
        EXPECT_EQ(slot_name(3), "(empty)");
        // allocated_slots is a bitmask: 0b111 marks slots 0, 1 and 2 as holding scales and slot 3
        // as free.
        EXPECT_EQ(shared->snapshot().allocated_slots, 0b111u);
        // The active slot was 3; removing slot 1 moves its scale up to 2.
        EXPECT_EQ(shared->snapshot().parameters.position, 2u);
        EXPECT_EQ(std::ranges::count(host_context->gestures, "set 0"), 1)
            << "the host follows the new number";
        EXPECT_EQ(editor->selected_slot, 2u);
        EXPECT_EQ(editor->view_target, ViewTarget{SlotTarget{2}});
        EXPECT_EQ(shared->history_labels().first, "Remove slot");
        // -1 steps back through the history; the removed scale returns at slot 1 and the position
        // returns to 3.
        editor->set_history_action(-1);
        EXPECT_EQ(slot_name(1), names[1]);
        EXPECT_EQ(shared->snapshot().parameters.position, 3u);
    }
    // A plain click on the clear icon still clears in place.
    ui.io().KeyShift = false;
    // Without Shift the same icon only empties row 1, so slot 2 keeps its scale.
    for (bool down : {false, true, false}) {
        ui.pointer(clear_x, Rig::row_y(1), down);
        panel_frame();
    }
    EXPECT_EQ(slot_name(1), "(empty)");
    EXPECT_NE(slot_name(2), "(empty)");
}

// Clearing the set through the bin icon keeps the active scale alone in slot 0, and undo and redo
// go through the history without any request to the host.
TEST_F(Rig, ClearScaleSetButtonUndoAndRedo) {
    const auto names = distinct_slots(*this, *editor->library, shared, 3);
    set_active(*shared, 1);
    shared->enable_scale_set();
    panel_frame();
    // The bottom bar's bin icon sits below the list (y 286 + 3 spacing).
    ui.pointer(18, 297, false);
    // Hover, press and release on the bin icon, one frame each.
    panel_frame();
    ui.pointer(18, 297, true);
    panel_frame();
    ui.pointer(18, 297, false);
    panel_frame();
    // Slot 1 was active, so its scale becomes the single scale in slot 0.
    EXPECT_EQ(slot_name(0), names[1]) << "the active tuning stays as the single scale";
    EXPECT_EQ(slot_name(1), "(empty)");
    EXPECT_EQ(shared->pending_edit_requests(), 0u);

    editor->set_history_action(-1);
    EXPECT_EQ(slot_name(2), names[2]);
    // Undo brings back all three slots and puts the selection on the active slot, 1.
    EXPECT_EQ(editor->selected_slot, 1u);
    editor->set_history_action(1);
    EXPECT_EQ(slot_name(1), "(empty)");
    EXPECT_EQ(editor->view_target, ViewTarget{FollowActive{}});
    EXPECT_EQ(shared->pending_edit_requests(), 0u);
}

// gate_tasks holds the worker, so the rescan stays running and the bin icon cannot act; slot 2
// must still hold entry 3, as distinct_slots put it there.
TEST_F(Rig, ClearScaleSetIsDisabledWhileACommandRuns) {
    distinct_slots(*this, *editor->library, shared, 3);
    shared->enable_scale_set();
    gate_tasks();
    editor->enqueue(editor::RescanCommand{});
    panel_frame();
    for (bool down : {false, true, false}) {
        ui.pointer(18, 297, down);
        panel_frame();
    }
    EXPECT_EQ(slot_name(2), editor->library->load_prepared(editor->library->entries().at(3).id)->preset().display_name);
}

TEST_F(Rig, DraggingASlotOntoARowReordersTheSet) {
    struct Case {
        std::size_t from, row;
        float within; // points below the row's top
        std::size_t to;
    };
    // A drop 20 points below a row's top places the scale after that row and a drop 4 points below
    // places it before; for example, 0 onto the upper part of row 2 ends at 1, because the rows
    // after 0 move up once it is taken out.
    const Case cases[] = {{0, 2, 20.0f, 2}, {0, 2, 4.0f, 1}, {3, 1, 4.0f, 1}, {3, 1, 20.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " onto row " + std::to_string(c.row));
        ASSERT_TRUE(shared->clear_scale_set());
        const auto names = distinct_slots(*this, *editor->library, shared, 4);
        panel_frame();
        ui.pointer(100, Rig::row_y(c.from), false);
        panel_frame();
        ui.pointer(100, Rig::row_y(c.from), true);
        panel_frame();
        // The small move with the button held starts the drag before the pointer goes to the
        // target.
        ui.pointer(110, Rig::row_y(c.from) + 4.0f, true);
        panel_frame();
        ui.pointer(100, Rig::row_y(c.row, c.within), true);
        panel_frame();
        // A second frame over the target before the release.
        panel_frame();
        ui.pointer(100, Rig::row_y(c.row, c.within), false);
        panel_frame();
        EXPECT_EQ(slot_name(c.to), names[c.from]);
        panel_frame();
    }
}

TEST_F(Rig, TheListScrollsTowardsAnEdgeWhileDragging) {
    // Fourteen filled slots are more than the list shows at once, so it has room to scroll.
    for (std::size_t i = 0; i < 14; ++i) fill_slots({i});
    const auto list_scroll = [] {
        // The list is a child window whose full name includes its parent's, so it is found by a
        // substring of that name.
        for (ImGuiWindow* w : GImGui->Windows) {
            if (std::string(w->Name).find("project-set") != std::string::npos) return w->Scroll.y;
        }
        return -1.0f;
    };
    panel_frame();
    ASSERT_EQ(list_scroll(), 0.0f);
    ui.pointer(100, Rig::row_y(0), false);
    panel_frame();
    ui.pointer(100, Rig::row_y(0), true);
    panel_frame();
    ui.pointer(100, Rig::row_y(0) + 10, true);
    panel_frame();
    // Within 18 points of the bottom edge (the list ends at y 286).
    ui.pointer(100, 275, true);
    for (int i = 0; i < 5; ++i) panel_frame();
    // Five frames within the bottom band must scroll the list by at least 24 points.
    EXPECT_GE(list_scroll(), 24.0f);
    ui.pointer(100, 150, true); // the middle: no scrolling (after the one already asked for)
    panel_frame();
    const float scrolled = list_scroll();
    for (int i = 0; i < 3; ++i) panel_frame();
    EXPECT_EQ(list_scroll(), scrolled);
    // Near the top edge the list scrolls back towards its start.
    ui.pointer(100, 15, true);
    for (int i = 0; i < 3; ++i) panel_frame();
    EXPECT_LT(list_scroll(), scrolled);
    ui.pointer(100, 15, false);
    panel_frame();
}

// A library scale dragged onto a row assigns it there, dropped below the rows or onto the Scale
// set tab it appends; each drop must queue exactly one command.
TEST_F(Rig, ScaleDropsAssignAppendOrAppendFromTheTab) {
    distinct_slots(*this, *editor->library, shared, 3);
    gate_tasks();
    // Since the worker is held, each drop's command stays in editor->commands where it can be
    // compared.
    editor->enqueue(editor::RescanCommand{}); // holds the worker, so dropped commands stay queued
    const std::string id = factory_id(7);
    struct Case {
        const char* name;
        ImVec2 drop;
        editor::Command command;
    };
    const Case cases[] = {
        {"onto row 1", ImVec2(100, Rig::row_y(1)), editor::AssignCommand{id, 1}},
        {"below the rows", ImVec2(100, 250), editor::AppendCommand{id}},
        {"onto the Scale set tab", ImVec2(46, 331), editor::AppendCommand{id}},
    };
    // The drag source is a 20-point button at (270, 320), outside the set panel, and drawn each
    // frame before the panel and tabs.
    const auto body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(270, 320));
        ImGui::InvisibleButton("library-row", ImVec2(20, 20));
        if (ImGui::BeginDragDropSource()) {
            // The payload includes the id's terminating NUL byte.
            ImGui::SetDragDropPayload(editor::SCALE_DRAG, id.c_str(), id.size() + 1);
            ImGui::EndDragDropSource();
        }
        editor->set_panel(velto_ui::layout::Rect{ImVec2(10, 10), ImVec2(250, 310)}, 300.0f);
        ImGui::SetCursorScreenPos(ImVec2(10, 320));
        editor->browser_tabs();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->commands.clear();
        // Hover and press inside the source, a move to start the drag, two frames over the drop
        // point, then release there.
        for (auto [x, y, down] : {std::tuple{280.f, 330.f, false}, {280.f, 330.f, true}, {270.f, 320.f, true},
                                  {c.drop.x, c.drop.y, true}, {c.drop.x, c.drop.y, true}, {c.drop.x, c.drop.y, false}}) {
            ui.pointer(x, y, down);
            host_frame(body);
        }
        EXPECT_EQ(editor->commands, std::deque<editor::Command>{c.command});
    }
}

TEST_F(Rig, ClearSetIconSitsUnderTheListAtThePanelsLeftEdge) {
    fill_slots({0, 1});
    panel_frame();
    ImGuiWindow* host = ImGui::FindWindowByName("set-host");
    ASSERT_NE(host, nullptr);
    // Built the way ImGui hashes an id inside a window's id stack: the "clear-scale-set" string
    // seeded with the id of "set-panel" in the host window.
    const ImGuiID id = ImHashStr("clear-scale-set", 0, host->GetID("set-panel"));
    // The panel spans x 10..250 and y 10..310; its list ends 24 points above the bottom.
    std::optional<ImVec2> first;
    // The scan steps 2 points down and 1 point across and stops at the first point where the bin
    // icon is hovered.
    for (float y = 280; y < 312 && !first; y += 2) {
        for (float x = 0; x < 40 && !first; x += 1) {
            ui.pointer(x, y, false);
            panel_frame();
            if (GImGui->HoveredId == id) first = ImVec2(x, y);
        }
    }
    ASSERT_TRUE(first.has_value());
    // The icon's left edge lies within one point of the panel's left edge at x 10.
    EXPECT_GE(first->x, 10.0f);
    EXPECT_LE(first->x, 11.0f);
    // The list ends at y 286, so the first hovered point must not be above it.
    EXPECT_GE(first->y, 286.0f); // below the list
}

// The first click on the Scale set tab opens the browser area on the set and shows the active
// slot, clearing the preview error and the pick mode; the second click closes the area again.
TEST_F(Rig, ScaleSetTabFollowsTheActiveScaleThenClosesTheArea) {
    distinct_slots(*this, *editor->library, shared, 3);
    set_active(*shared, 2);
    editor->preferences.view.browser_open = false;
    editor->view_target = LibraryEntryTarget{factory_id(1)};
    editor->preview_error = "old";
    editor->pick_mode = editor_model::PickMode::Replace;
    // The real tab in the scale panel's top bar (the panel starts at (12, 46) in the 420 x 350 window).
    const auto editor_frame = [&] {
        ImGui::SetCurrentContext(&ui.context());
        ImGui::NewFrame();
        editor->ui();
        ImGui::EndFrame();
    };
    for (bool down : {false, true, false}) {
        ui.pointer(48, 60, down);
        editor_frame();
    }
    EXPECT_TRUE(editor->preferences.view.browser_open);
    EXPECT_TRUE(editor->set_view);
    EXPECT_EQ(editor->selected_slot, 2u);
    EXPECT_EQ(editor->view_target, ViewTarget{FollowActive{}});
    EXPECT_FALSE(editor->preview_error.has_value());
    EXPECT_EQ(editor->pick_mode, editor_model::PickMode::None);
    // The open state is written to the preferences file, not only changed in memory.
    EXPECT_EQ(preferences::Preferences::load_from(root / "preferences.json")->view.browser_open, true);

    for (bool down : {false, true, false}) {
        ui.pointer(48, 60, down);
        editor_frame();
    }
    // Closing the area leaves set_view on, so reopening comes back to the set.
    EXPECT_FALSE(editor->preferences.view.browser_open);
    EXPECT_TRUE(editor->set_view);
}

// Switching between the Set and the Library never leaves the highlight on another entry than the one
// on show, and the keyboard cursor starts from it.
TEST_F(Rig, TheHighlightedLibraryRowIsTheEntryOnShowAcrossTabSwitches) {
    distinct_slots(*this, *editor->library, shared, 3); // slots 0-2 hold factory entries 1-3
    set_active(*shared, 2);
    editor->preferences.view.browser_open = true;
    editor->set_view = false;
    editor->view_target = LibraryEntryTarget{factory_id(5)};
    const auto editor_frame = [&] {
        ImGui::SetCurrentContext(&ui.context());
        ImGui::NewFrame();
        editor->ui();
        ImGui::EndFrame();
    };
    const auto click = [&](float x, float y) {
        for (bool down : {false, true, false}) {
            ui.pointer(x, y, down);
            editor_frame();
        }
    };
    editor_frame();
    // Before any switch the highlight and the keyboard cursor are both on the previewed entry 5.
    EXPECT_EQ(editor->highlighted_entry(), factory_id(5));
    EXPECT_EQ(editor->library_selection, factory_id(5));

    click(48, 60); // the Scale set tab: the active slot is on show
    ASSERT_TRUE(editor->set_view);
    EXPECT_EQ(editor->highlighted_entry(), factory_id(3));
    // Back on the Library the highlight stays on the slot's entry, and the keyboard cursor moves
    // with it.
    click(23, 60); // back to the Library
    ASSERT_FALSE(editor->set_view);
    EXPECT_EQ(editor->highlighted_entry(), factory_id(3));
    EXPECT_EQ(editor->library_selection, factory_id(3));

    // A slot inspected in the Set: its entry is on show, and the cursor moved with it.
    editor->view_target = SlotTarget{0};
    editor_frame();
    EXPECT_EQ(editor->highlighted_entry(), factory_id(1));
    EXPECT_EQ(editor->library_selection, factory_id(1));
    // A scale that came from no library entry: nothing is highlighted.
    auto edited = harmel_core::default_scale().preset();
    // Without a source id the scale links to no library entry, so both the highlight and the
    // keyboard cursor become empty.
    edited.source_id.reset();
    edited.display_name = "Edited";
    ASSERT_TRUE(shared->assign_prepared(0, *harmel_core::ValidatedScale::create(edited)));
    editor_frame();
    EXPECT_EQ(editor->highlighted_entry(), std::nullopt);
    EXPECT_EQ(editor->library_selection, std::nullopt);
}

// The Library tab makes the entry on show visible: a search or filter that would hide it is
// cleared, and a reveal is asked for it.
TEST_F(Rig, LibraryTabRevealsTheEntryOnShowEvenWhenFilteredOut) {
    const std::string id = factory_id(5);
    editor->preferences.view.browser_open = true;
    editor->set_view = true;
    editor->view_target = LibraryEntryTarget{id};
    editor->search_text = "no entry matches this text";
    editor->category_filter = "Listening guide";
    editor->library_filter = editor_model::LibraryFilter::User;
    const auto body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(10, 10));
        editor->browser_tabs();
    };
    for (bool down : {false, true, false}) {
        // The Library tab, drawn by browser_tabs at (10, 10).
        ui.pointer(21, 21, down);
        host_frame(body);
    }
    EXPECT_TRUE(editor->preferences.view.browser_open);
    EXPECT_FALSE(editor->set_view);
    EXPECT_TRUE(editor->search_focus);
    EXPECT_EQ(editor->search_text, "");
    EXPECT_EQ(editor->category_filter, "All categories");
    EXPECT_EQ(editor->library_filter, editor_model::LibraryFilter::All);
    EXPECT_EQ(editor->library_selection, id);
    EXPECT_EQ(editor->reveal_request, id);

    // A visible entry keeps the search; the active slot's source is revealed when nothing is previewed.
    editor->preferences.view.browser_open = false;
    editor->search_text = "";
    editor->library_filter = editor_model::LibraryFilter::Factory;
    editor->view_target = FollowActive{};
    // Slot 0 gets entry 2 and becomes active, so with no preview the active slot's source is what
    // gets revealed.
    ASSERT_TRUE(shared->assign_prepared(0, *editor->library->load_prepared(factory_id(2))));
    set_active(*shared, 0);
    for (bool down : {false, true, false}) {
        ui.pointer(21, 21, down);
        host_frame(body);
    }
    // Entry 2 passes the Factory filter, so the filter is kept.
    EXPECT_EQ(editor->library_filter, editor_model::LibraryFilter::Factory);
    EXPECT_EQ(editor->reveal_request, factory_id(2));
}

// The selection follows automation only when it sits on the slot that was active before; once
// moved by hand to slot 1, a change of the active slot from 2 to 3 leaves it there.
TEST_F(Rig, AutomationMovesTheSelectionOnlyFromThePreviousActiveSlot) {
    distinct_slots(*this, *editor->library, shared, 4);
    panel_frame();
    EXPECT_EQ(editor->selected_slot, 0u);
    set_active(*shared, 2);
    panel_frame();
    EXPECT_EQ(editor->selected_slot, 2u);
    editor->selected_slot = 1;
    editor->view_target = SlotTarget{1};
    // A frame with the selection on slot 1 while slot 2 is active, before the active slot changes.
    panel_frame();
    set_active(*shared, 3);
    panel_frame();
    EXPECT_EQ(editor->selected_slot, 1u);
}

// The row just below the two filled slots starts appending: the browser opens on the Library and
// the scale set is switched on, with no request to the host.
TEST_F(Rig, AddAScaleRowStartsAppendingFromTheLibrary) {
    distinct_slots(*this, *editor->library, shared, 2);
    editor->set_view = true;
    editor->preferences.view.browser_open = false;
    for (bool down : {false, true, false}) {
        // Twelve points into the row after the last filled slot, where the add-a-scale row is
        // drawn.
        ui.pointer(100, Rig::row_y(2, 12.0f), down);
        panel_frame();
    }
    EXPECT_EQ(editor->pick_mode, editor_model::PickMode::Append);
    EXPECT_FALSE(editor->set_view);
    EXPECT_TRUE(editor->return_to_set);
    EXPECT_TRUE(editor->preferences.view.browser_open);
    EXPECT_TRUE(shared->snapshot().scale_set);
    EXPECT_EQ(shared->pending_edit_requests(), 0u);
}

TEST_F(Rig, ReplaceIconPicksTheSlotFromTheLibrary) {
    distinct_slots(*this, *editor->library, shared, 2);
    ASSERT_TRUE(shared->clear(1));
    // Slot 0 holds a scale and enters Replace mode; slot 1 is empty and gets no pick mode, yet
    // both still target the slot and open the Library with search focus.
    for (auto [slot, mode] : {std::pair{std::size_t{0}, editor_model::PickMode::Replace},
                              std::pair{std::size_t{1}, editor_model::PickMode::None}}) {
        editor->begin_replace_scale(slot);
        EXPECT_EQ(editor->pick_slot, slot);
        EXPECT_EQ(editor->pick_mode, mode);
        EXPECT_EQ(editor->view_target, ViewTarget{SlotTarget{static_cast<unsigned>(slot)}});
        EXPECT_TRUE(editor->search_focus);
        EXPECT_FALSE(editor->set_view);
        EXPECT_TRUE(editor->preferences.view.browser_open);
    }
}

} // namespace
