// The Library view drawn on an ImGui context without a GPU, against a real runtime: pointer and key
// input go through the toolkit as in the window.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "editor/editor.hpp"
#include "editor/folder_settings.hpp"
#include "editor/library_list.hpp"
#include "editor_frame_rig.hpp"

namespace {

using namespace harmel;
using editor::AppendCommand;
using editor::AssignCommand;
using editor::AuditionCommand;
using editor::Command;
using editor_model::LibraryFilter;
using editor_model::PickMode;

// Key codes that SetUp maps to the arrow keys in io.KeyMap, so the codes the tests press reach
// ImGui as Up, Down and Right; they must stay distinct and match that mapping.
constexpr int KEY_UP = 101, KEY_DOWN = 102, KEY_RIGHT = 103;
// The panel's rectangle, from (10,10) to (300,340); AREA_HEIGHT is its height, 340 − 10 = 330. The
// toolbar searches below probe the row at AREA.min.y + 30.
const velto_ui::layout::Rect AREA{ImVec2(10, 10), ImVec2(300, 340)};
constexpr float AREA_HEIGHT = 330.0f;

// Returns the first active window, in the context's window order, whose name contains `part`, or
// null if there is none; tests use the null result to check that a window such as the list is not
// drawn.
ImGuiWindow* window_named(const char* part) {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (window->Active && std::strstr(window->Name, part) != nullptr) return window;
    }
    return nullptr;
}

class LibraryBrowser : public test::EditorFrameRig {
protected:
    // Clears any leftover folder from an earlier run, then creates an empty scales directory. It
    // maps the arrow keys and builds the shared runtime and the editor with preferences stored in
    // the test folder. The scales folder is set before setup_editor, and the Library view is
    // opened after it.
    void SetUp() override {
        folder = test_folder("harmel-browser-test-");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "scales");
        ImGuiIO& io = ui.io();
        io.KeyMap[ImGuiKey_UpArrow] = KEY_UP;
        io.KeyMap[ImGuiKey_DownArrow] = KEY_DOWN;
        io.KeyMap[ImGuiKey_RightArrow] = KEY_RIGHT;
        shared = harmel_core::Shared::create();
        create_editor(HostRef{}, folder / "preferences.json");
        editor->preferences.folder = folder / "scales";
        setup_editor();
        editor->preferences.view.browser_open = true;
    }
    void TearDown() override {
        // A rescan still writing into the folder would race its removal.
        while (editor->job != nullptr && !editor->job->finished())
            std::this_thread::yield();
        EditorFrameRig::TearDown();
    }

    // A job that is never collected (only the whole editor frame collects): commands stay queued.
    void hold_queue() {
        // Because ASSERT_* in a void helper returns only from the helper, a failed start leaves
        // the calling test running with no job set.
        auto started = editor::Job::start(editor::Worker{}, folder / "scales", editor::RescanCommand{}, editor->library);
        ASSERT_TRUE(started.has_value()) << started.error();
        editor->job = std::move(*started);
    }
    // Copies the command queue into a vector so that it can be compared with a literal vector of
    // Commands.
    std::vector<Command> queued() const { return {editor->commands.begin(), editor->commands.end()}; }

    // The Library view alone, in a full-window root.
    void frame() override {
        // Draws only library_panel, so the rest of editor->ui() does not run here: modals are not
        // drawn and jobs are not collected. The folder-settings test draws whole frames for that
        // reason.
        ui.frame([&] { editor->library_panel(AREA, AREA_HEIGHT); });
    }
    // Moves the pointer with the button up and draws a frame, so HoveredId reflects the new
    // position afterwards.
    void hover(ImVec2 at) {
        ui.pointer(at.x, at.y, false);
        frame();
    }
    // Sweeps the pointer along a line until the widget `id` is hovered.
    std::optional<ImVec2> find(ImGuiID id, ImVec2 from, ImVec2 to, int steps = 160) {
        // Samples steps + 1 points, both ends included. With 160 steps across the 290-point panel
        // width, the points fall about 1.8 apart, so narrow toolbar buttons are still hit. The
        // first hovered point is returned.
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const ImVec2 at(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
            hover(at);
            if (GImGui->HoveredId == id) return at;
        }
        return std::nullopt;
    }
    // The id of a widget of the panel (outside the list).
    static ImGuiID panel_id(const char* label) {
        // Rebuilds ImGui's id stack by hand: the label is hashed under a "library-browser" id,
        // which is itself seeded with the root window's id. The result matches only while the
        // panel pushes that id directly inside the root window.
        ImGuiWindow* root = window_named("root");
        return ImHashStr(label, 0, ImHashStr("library-browser", 0, root->ID));
    }
    // The id of a row's name button, and the centre of row `row` if it is in view.
    static ImGuiID row_id(const std::string& entry_id, const std::string& text) {
        // The label is the shown text plus "##name", hashed under the entry id inside the list
        // window. A shown prefix such as "Invalid · " therefore changes the id.
        ImGuiWindow* list = window_named("library-list");
        return ImHashStr((text + "##name").c_str(), 0, ImHashStr(entry_id.c_str(), 0, list->ID));
    }
    // The centre of `row` in screen space is the list top, minus its scroll, plus (row + 0.5) row
    // heights; at zero scroll, row 2 sits 2.5 rows down. The tests use x 60 for the name, 8 for
    // the star and the area width minus 20 for the Add button.
    static ImVec2 row_point(std::size_t row, float x = 60.0f) {
        ImGuiWindow* list = window_named("library-list");
        return ImVec2(list->Pos.x + x, list->Pos.y - list->Scroll.y +
                                           (static_cast<float>(row) + 0.5f) * editor::LIBRARY_ROW_HEIGHT);
    }
    // Returns rows.size() when the id is not among the filtered rows, because find_if gives end()
    // − begin(); callers check this with ASSERT_LT.
    std::size_t index_of(const std::string& id) const {
        const auto rows = editor->filtered_scales(*editor->library);
        return static_cast<std::size_t>(
            std::find_if(rows.begin(), rows.end(), [&](const auto* e) { return e->id == id; }) -
            rows.begin());
    }
    // Loads the library's fourth entry and appends it to the runtime, so the runtime holds a Set
    // of two scales. This relies on the library having at least four entries.
    void add_second_scale() {
        const auto scale = editor->library->load_prepared(editor->library->entries()[3].id);
        ASSERT_TRUE(scale.has_value());
        ASSERT_TRUE(shared->append_prepared(*scale).has_value());
    }
};

TEST_F(LibraryBrowser, ClickingARowAssignsWithOneScaleAndAuditionsWithASet) {
    hold_queue();
    frame();
    const auto rows = editor->filtered_scales(*editor->library);
    ASSERT_GT(rows.size(), 3u);
    // With a single scale, a click must not both load directly and append; the expectations below
    // rely on that.
    ASSERT_FALSE(editor->direct_library_load() && editor->library_will_append());

    click(row_point(1));
    ASSERT_EQ(queued(), (std::vector<Command>{AssignCommand{rows[1]->id, 0}}));
    EXPECT_EQ(editor->library_selection, rows[1]->id);
    EXPECT_TRUE(std::holds_alternative<editor_model::FollowActive>(editor->view_target));

    // Once a second scale makes a Set, a click previews the row instead of assigning it, and the
    // view switches to that entry.
    add_second_scale();
    editor->commands.clear();
    click(row_point(2));
    ASSERT_EQ(queued(), (std::vector<Command>{AuditionCommand{rows[2]->id}}));
    EXPECT_EQ(editor->view_target, editor_model::ViewTarget{editor_model::LibraryEntryTarget{rows[2]->id}});

    // The row on show now carries "Add": the Set has a selected occupied slot.
    editor->commands.clear();
    // From the list's left edge, width − 20 (270 points) lands on the Add button at the right end
    // of the row.
    const ImVec2 add = row_point(2, AREA.width() - 20.0f);
    click(add);
    EXPECT_EQ(queued(), (std::vector<Command>{AppendCommand{rows[2]->id}}));
}

// In Replace mode for slot 1, the first click only auditions the row. The second press on the same
// point is a double click, which assigns to the pick slot (1) and ends the pick mode.
TEST_F(LibraryBrowser, DoubleClickAddsAndReplacingEndsThePickMode) {
    add_second_scale();
    hold_queue();
    editor->pick_mode = PickMode::Replace;
    editor->pick_slot = 1;
    editor->selected_slot = 1;
    frame();
    const auto rows = editor->filtered_scales(*editor->library);
    const ImVec2 at = row_point(4);
    click(at);
    ui.pointer(at.x, at.y, true);
    frame();
    ui.pointer(at.x, at.y, false);
    frame();
    EXPECT_EQ(queued(), (std::vector<Command>{AuditionCommand{rows[4]->id}, AssignCommand{rows[4]->id, 1}}));
    EXPECT_EQ(editor->pick_mode, PickMode::None);
}

// The star sits at x 8. The loop clicks twice, expecting the opposite state and then the original
// one, and each toggle must already be written to preferences.json when it is read back.
TEST_F(LibraryBrowser, StarTogglesAFavoriteAndSavesIt) {
    frame();
    const std::string id = editor->filtered_scales(*editor->library)[2]->id;
    const bool before = editor->preferences.favorites.contains(id);
    for (bool expected : {!before, before}) {
        click(row_point(2, 8.0f));
        EXPECT_EQ(editor->preferences.favorites.contains(id), expected);
        const auto saved = preferences::Preferences::load_from(folder / "preferences.json");
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->favorites.contains(id), expected);
    }
}

// The Favorites button is searched for in the left 120 points of the toolbar row. Before each
// click the category is set to "Factory/Just", so every click must reset it, whether it turns
// Favorites on or back to All.
TEST_F(LibraryBrowser, FavoritesClickedTwiceReturnsToAllAndEachClickResetsTheCategory) {
    frame();
    const float y = AREA.min.y + 30.0f;
    const auto at = find(panel_id("Favorites"), ImVec2(AREA.min.x, y), ImVec2(AREA.min.x + 120, y));
    ASSERT_TRUE(at.has_value());
    for (LibraryFilter expected : {LibraryFilter::Favorites, LibraryFilter::All}) {
        editor->category_filter = "Factory/Just";
        click(*at);
        EXPECT_EQ(editor->library_filter, expected);
        EXPECT_EQ(editor->category_filter, "All categories");
    }
}

// An empty result hides the list window. The category (funnel) button opens a popup whose
// "Listening guide" item id is hashed under the popup window. Choosing it switches to Factory,
// clears the search, and lists eight rows tagged lesson:01 to lesson:08 in that order.
TEST_F(LibraryBrowser, ListeningGuideFromTheCategoryMenuShowsTheLessonsInOrder) {
    editor->search_text = "zzz-no-such-scale";
    frame();
    EXPECT_TRUE(editor->filtered_scales(*editor->library).empty());
    EXPECT_EQ(window_named("library-list"), nullptr); // "No matching scales" stands in its place
    const float y = AREA.min.y + 30.0f;
    const auto funnel = find(panel_id("category"), ImVec2(AREA.min.x, y), ImVec2(AREA.min.x + 60, y));
    ASSERT_TRUE(funnel.has_value());
    click(*funnel);
    ImGuiWindow* menu = window_named("##Popup");
    ASSERT_NE(menu, nullptr);
    const ImGuiID guide = ImHashStr("Listening guide", 0, menu->ID);
    const float x = menu->Pos.x + 20.0f;
    const auto item = find(guide, ImVec2(x, menu->Pos.y), ImVec2(x, menu->Pos.y + 60.0f), 60);
    ASSERT_TRUE(item.has_value());
    click(*item);

    EXPECT_EQ(editor->library_filter, LibraryFilter::Factory);
    EXPECT_EQ(editor->category_filter, "Listening guide");
    EXPECT_TRUE(editor->search_text.empty());
    frame();
    EXPECT_NE(window_named("library-list"), nullptr);
    const auto rows = editor->filtered_scales(*editor->library);
    ASSERT_EQ(rows.size(), 8u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& tags = rows[i]->tags;
        // Builds "lesson:0" plus the one-based index, which covers lessons 1 to 9 only.
        EXPECT_NE(std::find(tags.begin(), tags.end(), "lesson:0" + std::to_string(i + 1)), tags.end()) << i;
    }
}

// Starts with the browser closed, the Set view on and a selection held, to check that
// browse_guided_scales changes all three and saves the open state.
TEST_F(LibraryBrowser, BrowsingGuidedScalesOpensTheLibraryViewAndSavesIt) {
    editor->preferences.view.browser_open = false;
    editor->set_view = true;
    editor->library_selection = "factory:x";
    editor->browse_guided_scales();
    EXPECT_TRUE(editor->preferences.view.browser_open);
    EXPECT_FALSE(editor->set_view);
    EXPECT_FALSE(editor->library_selection.has_value());
    const auto saved = preferences::Preferences::load_from(folder / "preferences.json");
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->view.browser_open);
}

TEST_F(LibraryBrowser, TypedQueryThenUpAndDownChooseRowsAndRightAdds) {
    add_second_scale();
    hold_queue();
    editor->search_focus = true;
    // Three frames let the focus request take effect before text input is expected.
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_TRUE(ui.io().WantTextInput);
    ui.io().AddInputCharactersUTF8("just");
    frame();
    EXPECT_EQ(editor->search_text, "just");
    const auto rows = editor->filtered_scales(*editor->library);
    ASSERT_GE(rows.size(), 3u);

    // After the field is left, the key presses need no frames in between. Down, Down, Up goes from
    // row 0 to row 2 and back to row 1, and Right then appends row 1.
    press_key(KEY_DOWN); // leaves the field for the first row
    frame();
    EXPECT_FALSE(ui.io().WantTextInput);
    EXPECT_EQ(editor->library_selection, rows[0]->id);
    press_key(KEY_DOWN);
    press_key(KEY_DOWN);
    press_key(KEY_UP);
    EXPECT_EQ(editor->library_selection, rows[1]->id);
    press_key(KEY_RIGHT);
    // Each move auditioned its row (older auditions may have been dropped from the queue).
    const auto commands = queued();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], Command{AuditionCommand{rows[1]->id}});
    EXPECT_EQ(commands.back(), Command{AppendCommand{rows[1]->id}});
}

// With one scale the audition toggle is not found anywhere on the toolbar row; it appears only
// once a second scale makes a Set.
TEST_F(LibraryBrowser, AuditionToggleShowsWithASetAndSwitchesAuditioning) {
    frame();
    const float y = AREA.min.y + 30.0f;
    const ImGuiID toggle = panel_id("audition");
    EXPECT_FALSE(find(toggle, ImVec2(AREA.min.x, y), ImVec2(AREA.max.x, y)).has_value()); // one scale: hidden

    add_second_scale();
    const auto at = find(toggle, ImVec2(AREA.min.x, y), ImVec2(AREA.max.x, y));
    ASSERT_TRUE(at.has_value());
    const auto scale = editor->library->load_prepared(editor->library->entries()[5].id);
    ASSERT_TRUE(scale.has_value());
    // A held audition is placed in the editor before the toggle is switched on, so turning it on
    // must resend that scale to the runtime; turning it off clears it.
    editor->audition = *scale;
    ASSERT_FALSE(shared->auditioning());
    click(*at);
    EXPECT_TRUE(shared->auditioning());
    ASSERT_TRUE(shared->audition_scale().has_value()); // the held audition is sent again
    EXPECT_EQ(shared->audition_scale()->preset().display_name, scale->preset().display_name);
    click(*at);
    EXPECT_FALSE(shared->auditioning());
    EXPECT_FALSE(shared->audition_scale().has_value());
}

TEST_F(LibraryBrowser, RescanAndAddScaleWaitWhileAJobRuns) {
    frame();
    const float y = AREA.min.y + 30.0f;
    // Both buttons are located before the job starts, while nothing covers them.
    const auto rescan = find(panel_id("rescan"), ImVec2(AREA.min.x, y), ImVec2(AREA.max.x, y));
    const auto import = find(panel_id("add-scale"), ImVec2(AREA.min.x, y), ImVec2(AREA.max.x, y));
    ASSERT_TRUE(rescan && import);
    hold_queue();
    // While a job runs, both clicks are dropped rather than queued as commands.
    click(*rescan);
    click(*import);
    EXPECT_TRUE(queued().empty());
    while (!editor->job->finished())
        std::this_thread::yield();
    // The job is reset by hand because this panel-only frame never collects it.
    editor->job.reset();
    click(*rescan);
    EXPECT_NE(editor->job, nullptr); // the rescan runs at once
}

TEST_F(LibraryBrowser, EscapeCancelsReplacing) {
    editor->pick_mode = PickMode::Replace;
    frame();
    // Holds the key down for one frame, then releases it.
    ui.io().KeysDown[27] = true;
    frame();
    ui.io().KeysDown[27] = false;
    EXPECT_EQ(editor->pick_mode, PickMode::None);
}

TEST_F(LibraryBrowser, DraggingARowCarriesItsIdAsScaleDrag) {
    frame();
    const std::string id = editor->filtered_scales(*editor->library)[1]->id;
    const ImVec2 at = row_point(1);
    hover(at);
    // Presses on row 1, then moves the pointer 10 right and 5 down per frame for four frames,
    // ending 40 by 20 points away, which starts a drag.
    ui.pointer(at.x, at.y, true);
    frame();
    for (int i = 1; i <= 4; ++i) {
        ui.pointer(at.x + 10.0f * static_cast<float>(i), at.y + 5.0f * static_cast<float>(i), true);
        frame();
    }
    const ImGuiPayload& payload = GImGui->DragDropPayload;
    ASSERT_TRUE(GImGui->DragDropActive);
    EXPECT_TRUE(payload.IsDataType(editor::SCALE_DRAG));
    // The payload is the id with its terminating NUL, so its size is id.size() + 1.
    ASSERT_EQ(payload.DataSize, static_cast<int>(id.size() + 1));
    EXPECT_STREQ(static_cast<const char*>(payload.Data), id.c_str());
    // Releasing ends the drag, so no drag is left active at teardown.
    ui.pointer(at.x, at.y, false);
    frame();
}

TEST_F(LibraryBrowser, ThousandsOfUserScalesScrollFilterAndShowATriedBrokenOne) {
    constexpr int COUNT = 3000;
    // Writes 3000 one-step .scl files, scale-0000 to scale-2999, each with a step of 2/1.
    for (int i = 0; i < COUNT; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "scale-%04d", i);
        std::ofstream(folder / "scales" / (std::string(name) + ".scl")) << "! " << name << ".scl\n"
                                                                        << name << " steps\n 1\n 2/1\n";
    }
    // This file's count line does not parse, so loading it fails.
    std::ofstream(folder / "scales" / "scale-broken.scl") << "broken\nnot a count\n";
    library::Library fresh = library::Library::factory();
    // Rescans into a factory library, so the User filter shows the 3000 scales plus the broken
    // one: 3001 rows.
    ASSERT_TRUE(fresh.rescan(folder / "scales").has_value());
    editor->library = std::make_shared<const library::Library>(std::move(fresh));
    editor->library_filter = LibraryFilter::User;
    frame();
    EXPECT_EQ(editor->filtered_scales(*editor->library).size(), static_cast<std::size_t>(COUNT + 1));

    editor->search_text = "scale-29";
    const auto hits = editor->filtered_scales(*editor->library);
    // "scale-29" matches scale-2900 to scale-2999, which gives exactly 100 hits.
    ASSERT_EQ(hits.size(), 100u);
    for (const auto* entry : hits)
        EXPECT_NE(entry->name.find("scale-29"), std::string::npos) << entry->name;
    editor->search_text.clear();

    // Revealing a far row scrolls just enough to show it at the bottom of the list.
    const auto rows = editor->filtered_scales(*editor->library);
    const std::size_t far = 2500;
    // Row 2500 lies far below the view. The expected scroll is 2501 row heights minus the list
    // height, which puts the row's bottom edge on the view's bottom edge. Two frames are drawn
    // before Scroll is read.
    editor->reveal_request = rows[far]->id;
    frame();
    frame();
    ImGuiWindow* list = window_named("library-list");
    EXPECT_FLOAT_EQ(list->Scroll.y, (far + 1) * editor::LIBRARY_ROW_HEIGHT - list->Size.y);
    hover(row_point(far));
    EXPECT_EQ(GImGui->HoveredId, row_id(rows[far]->id, rows[far]->name));

    // A broken scale reads "Invalid · " once it was tried.
    const std::string broken = "user:" + (folder / "scales" / "scale-broken.scl").string();
    const std::size_t at = index_of(broken);
    ASSERT_LT(at, rows.size());
    // The failed load marks the broken entry as tried, which is what switches its label to the
    // "Invalid" prefix.
    ASSERT_FALSE(editor->library->load_prepared(broken).has_value());
    editor->reveal_request = broken;
    frame();
    frame();
    hover(row_point(at));
    EXPECT_EQ(GImGui->HoveredId, row_id(broken, "Invalid \xC2\xB7 " + rows[at]->name));
}

TEST_F(LibraryBrowser, ApplyFolderTakesOnlyAnAbsolutePath) {
    const std::filesystem::path before = editor->preferences.folder;
    editor->open_modal = editor_model::OpenModal::FolderSettings;
    // Runs the full editor UI so that the folder-settings modal is drawn and acted on.
    auto whole_frame = [&] {
        ImGui::SetCurrentContext(&ui.context());
        ImGui::NewFrame();
        editor->ui();
        ImGui::EndFrame();
    };
    auto click_apply = [&] {
        whole_frame();
        ImGuiWindow* dialog = window_named(editor::FOLDER_SETTINGS_ID);
        ASSERT_NE(dialog, nullptr);
        const ImGuiID apply = ImHashStr("Apply folder", 0, dialog->ID);
        std::optional<ImVec2> found;
        // Scans the dialog from its top in 4-point steps at x + 30 until the Apply button is
        // hovered, then presses and releases across two frames.
        for (float y = dialog->Pos.y; y < dialog->Pos.y + dialog->Size.y && !found; y += 4.0f) {
            ui.pointer(dialog->Pos.x + 30.0f, y, false);
            whole_frame();
            if (GImGui->HoveredId == apply) found = ImVec2(dialog->Pos.x + 30.0f, y);
        }
        ASSERT_TRUE(found.has_value());
        ui.pointer(found->x, found->y, true);
        whole_frame();
        ui.pointer(found->x, found->y, false);
        whole_frame();
    };

    // A relative path is refused: the status message is shown, the folder stays the same and no
    // rescan starts.
    editor->folder_text = "scales/mine";
    click_apply();
    EXPECT_EQ(editor->status_message, "Use an absolute folder path.");
    EXPECT_EQ(editor->preferences.folder, before);
    EXPECT_EQ(editor->job, nullptr);

    // An absolute path is taken: the message is cleared, a rescan of the new folder starts and the
    // folder is saved.
    const std::filesystem::path chosen = folder / "mine";
    editor->folder_text = chosen.string();
    click_apply();
    EXPECT_EQ(editor->preferences.folder, chosen);
    EXPECT_FALSE(editor->status_message.has_value());
    EXPECT_NE(editor->job, nullptr); // the rescan of the new folder
    const auto saved = preferences::Preferences::load_from(folder / "preferences.json");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->folder, chosen);
}

} // namespace
