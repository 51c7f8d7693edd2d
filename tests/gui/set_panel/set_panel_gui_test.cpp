// The Set panel in a real window: drawn with OpenGL under Xvfb, dragged with XTest pointer input, and
// captured as PNG screenshots.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "editor/editor.hpp"
#include "harmel_params.hpp"
#include "velto_ui/window_host.hpp"
#include "x11_capture.hpp"

namespace {

using namespace harmel;

// The whole editor; with `own_panel`, the tabs and the Set panel are drawn in a window of their own
// over it (until the scale panel hosts them).
class SetClient final : public velto_ui::FrameClient {
public:
    // The client keeps only a reference to the editor, so the editor must outlive every frame this
    // client draws.
    SetClient(editor::Editor& editor, bool own_panel) : editor_(editor), own_panel_(own_panel) {}
    void setup(ImGuiContext& context) override { editor_.setup(context); }
    // The counter is raised before anything is drawn, and SetPanelWindow::frames waits on it.
    void frame(const velto_ui::FrameInfo& info) override {
        ++frames;
        editor_.frame(info);
        // Without own_panel the editor's own frame is all that is drawn, so the Set panel appears
        // only where the scale panel hosts it.
        if (!own_panel_) return;
        ImGui::SetNextWindowPos(ImVec2(12, 46));
        ImGui::SetNextWindowSize(ImVec2(240, 270));
        // ImGui reads window padding when Begin runs, so the zero padding is pushed just for this
        // Begin and popped right after.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("set-column", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        // The tabs start two points below the window's top; the Set panel's rectangle below them
        // spans 240 by 236 points, from (12, 80) to (252, 316).
        ImGui::SetCursorScreenPos(ImVec2(12, 48));
        editor_.browser_tabs();
        editor_.set_panel(velto_ui::layout::Rect{ImVec2(12, 80), ImVec2(252, 316)}, 236.0f);
        ImGui::End();
    }
    float zoom() const override { return editor_.zoom(); }
    void logical_size(float& width, float& height) const override { editor_.logical_size(width, height); }
    bool rebuild_fonts_if_needed(ImGuiContext& context) override { return editor_.rebuild_fonts_if_needed(context); }
    int frames = 0;

private:
    editor::Editor& editor_;
    bool own_panel_;
};

// Each test gets a fresh editor whose first five slots are filled from library entries 1 to 5,
// with the scale set switched on. `names` records those display names in slot order, so reorder
// checks can compare against them.
class SetPanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        // The directory is named after the running test and wiped first, so leftovers from an
        // earlier run are not read back.
        root = std::filesystem::temp_directory_path() /
               ("harmel-set-gui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        shared = harmel_core::Shared::create();
        params = std::make_shared<HarmelParams>(shared);
        editor = std::make_unique<editor::Editor>(shared, HostRef(std::make_shared<EditorBridge>(shared, params)),
                                                  editor::Editor::Options{root / "preferences.json", false});
        editor->preferences.folder = root / "scales";
        for (std::size_t i = 0; i < 5; ++i) {
            // Entry 0 is skipped. `at` throws if the library has fewer than six entries.
            auto scale = editor->library->load_prepared(editor->library->entries().at(i + 1).id);
            ASSERT_TRUE(scale.has_value());
            ASSERT_TRUE(shared->assign_prepared(i, *scale));
            names.push_back(scale->preset().display_name);
        }
        // The set is enabled only after all five slots are assigned.
        shared->enable_scale_set();
    }
    void TearDown() override {
        // The window goes first, since its client draws through the editor.
        window.reset();
        editor.reset();
        std::filesystem::remove_all(root);
    }
    void open(bool own_panel) {
        client = std::make_unique<SetClient>(*editor, own_panel);
        auto opened = velto_ui::WindowHost::open(*client, velto_ui::WindowOptions{});
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window = std::move(*opened);
        window->show();
        // Three frames are drawn so the editor's ImGui windows exist before set_list or
        // hovered_and look for them.
        frames(3);
    }
    void frames(int n) {
        // The target is relative to the current count, so each call waits for n more frames,
        // giving up after 5 seconds.
        const int target = client->frames + n;
        ASSERT_TRUE(gui_test::pump_until([&] { window->idle(); }, [&] { return client->frames >= target; }, 5.0));
    }
    std::string slot_name(std::size_t i) {
        const auto project = shared->snapshot();
        // A slot without a scale reads as "(empty)".
        return project.slots.at(i) ? project.slots[i]->display_name : std::string("(empty)");
    }
    // The screen rectangle of the Set list, from the editor's own ImGui windows.
    std::optional<ImRect> set_list() {
        // The editor has its own ImGui context. It is made current only for the lookup, and the
        // previous one is restored afterwards.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(editor->imgui_context());
        std::optional<ImRect> found;
        // If several active windows match, the last one in ImGui's window list wins. The result
        // stays empty when the Set list is not on screen.
        for (ImGuiWindow* w : GImGui->Windows) {
            if (w->Active && std::string(w->Name).find("project-set") != std::string::npos) found = w->InnerRect;
        }
        ImGui::SetCurrentContext(previous);
        return found;
    }
    // The item under the pointer and the id of the scale panel's item `label`, from the editor's context.
    std::pair<ImGuiID, ImGuiID> hovered_and(const char* label) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(editor->imgui_context());
        // HoveredIdPreviousFrame is the item hovered in the last finished frame. The second id is
        // hashed with the ID of "scale-panel" in "harmel-root" as seed, giving the same ID that
        // ImGui gives `label` under that ID-stack entry. It stays 0 when the root window is
        // missing.
        std::pair<ImGuiID, ImGuiID> ids{GImGui->HoveredIdPreviousFrame, 0};
        if (ImGuiWindow* root_window = ImGui::FindWindowByName("harmel-root"))
            ids.second = ImHashStr(label, 0, root_window->GetID("scale-panel"));
        ImGui::SetCurrentContext(previous);
        return ids;
    }
    // Presses on one point, moves in steps and releases on another, drawing frames in between.
    void drag(int x0, int y0, int x1, int y1) {
        const std::string w = std::to_string(window->native_window());
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + w + " " + std::to_string(x0) + " " + std::to_string(y0)));
        // Frames are drawn after each pointer event, so ImGui sees the press, each motion and the
        // release in separate frames rather than merged.
        frames(2);
        ASSERT_TRUE(gui_test::xdotool("mousedown 1"));
        frames(2);
        for (int step = 1; step <= 4; ++step) {
            // With integer steps from y 12 to y 75, the pointer passes 27, 43, 59 and 75.
            const int px = x0 + (x1 - x0) * step / 4, py = y0 + (y1 - y0) * step / 4;
            ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + w + " " + std::to_string(px) + " " + std::to_string(py)));
            frames(2);
        }
        // The screenshot is taken while the button is still held, so it shows the drag in
        // progress.
        auto image = x.capture(window->native_window());
        if (image) image->save_png("set_panel_dragging");
        ASSERT_TRUE(gui_test::xdotool("mouseup 1"));
        frames(3);
    }

    gui_test::Display x;
    std::filesystem::path root;
    std::shared_ptr<harmel_core::Shared> shared;
    std::shared_ptr<HarmelParams> params;
    std::unique_ptr<editor::Editor> editor;
    std::unique_ptr<SetClient> client;
    std::unique_ptr<velto_ui::WindowHost> window;
    std::vector<std::string> names;
};

TEST_F(SetPanelWindow, DraggingASlotUnderRealPointerInputReordersTheSet) {
    open(true);
    const auto list = set_list();
    ASSERT_TRUE(list.has_value());
    auto image = x.capture(window->native_window());
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->save_png("set_panel").empty());
    // Slot 0's label button onto the lower half of row 2 (rows are 25 high, 28 apart).
    const int x0 = static_cast<int>(list->Min.x) + 80;
    drag(x0, static_cast<int>(list->Min.y) + 12, x0, static_cast<int>(list->Min.y) + 2 * 28 + 19);
    EXPECT_EQ(slot_name(2), names[0]);
    EXPECT_EQ(slot_name(0), names[1]);
    image = x.capture(window->native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("set_panel_after_drag");
}

TEST_F(SetPanelWindow, AFreshlyFilledRowFlashesAndTheAddRowShowsAnAppendPick) {
    editor->preferences.view.dark = false;
    open(true);
    const auto list = set_list();
    ASSERT_TRUE(list.has_value());
    // Marking slot 1 as assigned just now starts its flash. Append pick mode outlines the add row.
    editor->recently_assigned = std::make_pair(std::size_t{1}, std::chrono::steady_clock::now());
    editor->pick_mode = editor_model::PickMode::Append;
    frames(2);
    auto image = x.capture(window->native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("set_panel_light_flash_and_pick");
    // The corner of the activate icon shows the row's fill: `hover` while flashing, `panel` otherwise.
    const auto left = static_cast<std::uint32_t>(list->Min.x) + 3;
    const auto top = static_cast<std::uint32_t>(list->Min.y);
    EXPECT_EQ(gui_test::to_string(image->at(left, top + 28 + 3)), "#C5C9C0");
    EXPECT_EQ(gui_test::to_string(image->at(left, top + 3)), "#F6F6F2");
    EXPECT_EQ(gui_test::to_string(image->at(left, top + 2 * 28 + 3)), "#F6F6F2");
    // The "Add a scale" row below the five rows is outlined in `selection` while appending.
    const std::uint32_t add_top = top + 5 * 28;
    // The lambda reads `image` by reference, so each call counts in the latest capture.
    const auto blue = [&] { return image->count(gui_test::rgb_hex(0x123797), left - 3, add_top, left + 237, add_top + 24, 8); };
    EXPECT_GT(blue(), 150u);

    // After 700 ms the flash is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(750));
    frames(2);
    image = x.capture(window->native_window());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(gui_test::to_string(image->at(left, top + 28 + 3)), "#F6F6F2");
    EXPECT_GT(blue(), 150u);
    // Leaving pick mode must remove the outline, so the count drops to zero.
    editor->pick_mode = editor_model::PickMode::None;
    frames(2);
    image = x.capture(window->native_window());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(blue(), 0u);
}

TEST_F(SetPanelWindow, TheScalePanelHostsTheSetViewOpenedByItsTab) {
    // With the library area open and no panel window of its own, only the scale panel's tab can
    // bring up the Set list.
    editor->preferences.view.browser_open = true;
    open(false);
    // The "Scale set" tab is the second tab button at the top left of the main area: the pointer is on
    // it before the click.
    const int tab_x = 12 + 23 + 2 + 11, tab_y = 46 + 12;
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(window->native_window()) + " " +
                                  std::to_string(tab_x) + " " + std::to_string(tab_y)));
    frames(3);
    // Checking the hovered item before clicking tells a pointer in the wrong place apart from a
    // click that did nothing.
    const auto [hovered, tab] = hovered_and("set-tab");
    ASSERT_NE(tab, 0u);
    ASSERT_EQ(hovered, tab);
    ASSERT_FALSE(editor->set_view);
    ASSERT_TRUE(gui_test::click(window->native_window(), tab_x, tab_y));
    frames(3);
    const auto list = set_list();
    ASSERT_TRUE(editor->set_view);
    ASSERT_TRUE(list.has_value());
    auto image = x.capture(window->native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("set_view_in_scale_panel");
    const int x0 = static_cast<int>(list->Min.x) + 80;
    // The same drag as in the first test, now inside the scale panel, must reorder the set the
    // same way.
    drag(x0, static_cast<int>(list->Min.y) + 12, x0, static_cast<int>(list->Min.y) + 2 * 28 + 19);
    EXPECT_EQ(slot_name(2), names[0]);
}

} // namespace
