// The Library view in a real X11 window with OpenGL under Xvfb: what it shows (PNG screenshots) and
// typing into its search field with XTest keys.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "velto_ui/theme.hpp"
#include "velto_ui/window_host.hpp"
#include "x11_capture.hpp"

namespace {

using namespace harmel;

// Draws only the Library view, where the side area's left column would be.
class LibraryClient : public velto_ui::FrameClient {
public:
    // Holds only a reference: the fixture's editor must outlive this client and the window drawing
    // it.
    explicit LibraryClient(editor::Editor& editor) : editor_(editor) {}
    void setup(ImGuiContext& context) override {
        editor_.setup(context);
        // The theme is applied only here, after the editor's own setup, so it follows the dark
        // preference as it stands when the window opens.
        velto_ui::theme::apply_theme(context, editor_.preferences.view.dark);
    }
    // Each frame counts itself for draw(), then fills the whole display with one borderless root
    // window and draws the library panel into it.
    void frame(const velto_ui::FrameInfo&) override {
        ++frames;
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        // Padding is read when the window begins, so popping it right after Begin keeps the zero
        // padding to the root window alone.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar();
        // Painting the panel colour first gives the list the same background it has in the side
        // area.
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 0), size,
                                                  editor_theme::palette(editor_.preferences.view.dark).panel);
        editor_.library_panel(velto_ui::layout::Rect{ImVec2(12, 40), ImVec2(248, 316)}, 276.0f);
        ImGui::End();
    }
    // Zoom and logical size are fixed at 1 and 420 x 350, whatever scale the preferences hold, so
    // screenshot coordinates such as the click at (22, 71) stay stable.
    float zoom() const override { return 1.0f; }
    void logical_size(float& width, float& height) const override {
        width = 420;
        height = 350;
    }
    // Without this the host would not pass keys on, and the typed search text would never arrive.
    bool wants_keyboard() const override { return true; }

    int frames = 0;

private:
    editor::Editor& editor_;
};

class LibraryBrowserGui : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display the test is skipped rather than failed.
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        folder = std::filesystem::temp_directory_path() / "harmel-library-browser-gui";
        // Clearing the folder first means files from an earlier run cannot add scales to the list.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "scales" / "Mine");
        // Forty valid user scales, "Study 00" to "Study 39", each with one step of 3/2, give a
        // list long enough to scroll.
        for (int i = 0; i < 40; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Study %02d", i);
            std::ofstream(folder / "scales" / "Mine" / (std::string(name) + ".scl"))
                << "! x\n"
                << name << "\n 1\n 3/2\n";
        }
        // This file lies outside "Mine" and has no valid note count, so it cannot load; the test
        // relies on that.
        std::ofstream(folder / "scales" / "Broken.scl") << "broken\nnot a count\n";
        shared = harmel_core::Shared::create();
        editor = std::make_unique<editor::Editor>(
            shared, HostRef{}, editor::Editor::Options{folder / "preferences.json", false});
        library::Library library = library::Library::factory();
        // The rescan must still succeed even though the broken file is present.
        ASSERT_TRUE(library.rescan(folder / "scales").has_value());
        editor->library = std::make_shared<const library::Library>(std::move(library));
    }
    void TearDown() override {
        editor.reset();
        std::filesystem::remove_all(folder);
    }
    // Pumps the host until n more frames have been drawn; returns false if that takes longer than
    // 5 seconds.
    bool draw(velto_ui::WindowHost& host, LibraryClient& client, int n) {
        const int target = client.frames + n;
        return gui_test::pump_until([&] { host.idle(); }, [&] { return client.frames >= target; }, 5.0);
    }

    gui_test::Display x;
    std::filesystem::path folder;
    std::shared_ptr<harmel_core::Shared> shared;
    std::unique_ptr<editor::Editor> editor;
};

TEST_F(LibraryBrowserGui, ShowsRowsAndFindsTypedScalesFromTheKeyboard) {
    // User scales are addressed by "user:" followed by their absolute path.
    const std::string broken = "user:" + (folder / "scales" / "Broken.scl").string();
    ASSERT_FALSE(editor->library->load_prepared(broken).has_value());
    // rows[1] and rows[2] are indexed directly, so the factory and user scales together must give
    // at least three rows.
    const auto rows = editor->filtered_scales(*editor->library);
    editor->preferences.favorites.insert(rows[1]->id);
    editor->view_target = editor_model::LibraryEntryTarget{rows[2]->id};
    editor->library_selection = rows[2]->id;

    LibraryClient client(*editor);
    auto opened = velto_ui::WindowHost::open(client, velto_ui::WindowOptions{});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    auto& host = **opened;
    host.show();
    ASSERT_TRUE(draw(host, client, 4));
    auto image = x.capture(host.native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("library_browser_list");

    editor->library_filter = editor_model::LibraryFilter::User;
    // This asks the view to show the broken entry under the User filter.
    editor->reveal_request = broken;
    ASSERT_TRUE(draw(host, client, 4));
    image = x.capture(host.native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("library_browser_user");

    editor->library_filter = editor_model::LibraryFilter::All;
    // search_focus puts keyboard focus in the search field; the window itself must also hold X
    // focus before xdotool types.
    editor->search_focus = true;
    ASSERT_TRUE(draw(host, client, 4));
    const std::string window = std::to_string(host.native_window());
    ASSERT_TRUE(gui_test::xdotool("windowfocus --sync " + window));
    ASSERT_TRUE(gui_test::xdotool("type --delay 30 'study 1'"));
    EXPECT_TRUE(
        gui_test::pump_until([&] { host.idle(); }, [&] { return editor->search_text == "study 1"; }, 5.0))
        << editor->search_text;
    // Two Down presses lead to found[1], which only holds if the first press leaves the search
    // field for row 0 and the second moves to row 1.
    ASSERT_TRUE(gui_test::xdotool("key Down"));
    ASSERT_TRUE(draw(host, client, 4));
    ASSERT_TRUE(gui_test::xdotool("key Down"));
    ASSERT_TRUE(draw(host, client, 4));
    const auto found = editor->filtered_scales(*editor->library);
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(editor->library_selection, found[1]->id);
    image = x.capture(host.native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("library_browser_search");

    // The category menu under the funnel, the first icon of the filter row.
    ASSERT_TRUE(gui_test::click(host.native_window(), 22, 71));
    ASSERT_TRUE(draw(host, client, 4));
    image = x.capture(host.native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("library_browser_categories");
}

// This test draws the whole editor as its own frame client instead of LibraryClient, so the modal
// appears in its real layout.
TEST_F(LibraryBrowserGui, FolderSettingsDialogShowsAndClosesWithEscape) {
    editor->open_modal = editor_model::OpenModal::FolderSettings;
    editor->folder_text = "scales/mine";
    editor->status_message = "Use an absolute folder path.";
    auto opened = velto_ui::WindowHost::open(*editor, velto_ui::WindowOptions{});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    auto& host = **opened;
    host.show();
    // With no frame counter to wait on, six waits of 0.05 seconds give the dialog time to be
    // drawn.
    for (int i = 0; i < 6; ++i) host.wait_and_idle(0.05);
    auto image = x.capture(host.native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("library_folder_settings");
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::FolderSettings);

    ASSERT_TRUE(gui_test::xdotool("windowfocus --sync " + std::to_string(host.native_window())));
    // Escape must close the dialog, so open_modal returns to None within 5 seconds.
    ASSERT_TRUE(gui_test::xdotool("key Escape"));
    EXPECT_TRUE(gui_test::pump_until([&] { host.idle(); },
                                     [&] { return editor->open_modal == editor_model::OpenModal::None; }, 5.0));
}

} // namespace
