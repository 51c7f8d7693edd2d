// The scale editor drawn by the real window host (pugl, OpenGL, Dear ImGui) under Xvfb. The draft is
// opened the way the scale panel opens it; the screenshots land in the build folder's screenshots/.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "editor/scale_edit_model.hpp"
#include "editor_window.hpp"
#include "harmel_params.hpp"

namespace {

using namespace harmel;

// 25 notes of 48 cents each, with a keyboard mapping of its own.
harmel_core::ValidatedScale scale_of_25() {
    harmel_core::Preset preset;
    preset.display_name = "25 EDO";
    preset.scl_text = "! 25.scl\n25 EDO\n25\n";
    for (int k = 1; k <= 25; ++k) preset.scl_text += std::to_string(48 * k) + ".0\n";
    preset.kbm_text = "0\n0\n127\n60\n69\n440.0\n0\n";
    auto scale = harmel_core::ValidatedScale::create(preset);
    EXPECT_TRUE(scale.has_value()) << scale.error();
    return *scale;
}

class ScaleEditorWindow : public gui_test::EditorWindowTest {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        shared = harmel_core::Shared::create();
        params = std::make_shared<HarmelParams>(shared);
        ASSERT_NO_FATAL_FAILURE(open_editor_window(std::filesystem::temp_directory_path() / "harmel-scale-editor-gui",
                                                   HostRef(std::make_shared<EditorBridge>(shared, params))));
    }

    std::optional<gui_test::Image> shot(const std::string& name) {
        for (int i = 0; i < 6; ++i) {
            host->idle();
            x.sync();
        }
        gui_test::pump_until([&] { host->idle(); }, [] { return false; }, 0.3);
        auto image = x.capture(host->native_window());
        if (image) {
            EXPECT_FALSE(image->save_png(name).empty());
        }
        return image;
    }

    // Press and release in separate frames, so the toolkit sees the button go down.
    void press(int x_pos, int y_pos) {
        const std::string window = std::to_string(host->native_window());
        const auto settle = [&] { gui_test::pump_until([&] { host->idle(); }, [] { return false; }, 0.15); };
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + window + " " + std::to_string(x_pos) + " " +
                                      std::to_string(y_pos)));
        settle();
        ASSERT_TRUE(gui_test::xdotool("mousedown 1"));
        settle();
        ASSERT_TRUE(gui_test::xdotool("mouseup 1"));
        settle();
    }

    void double_click(int x_pos, int y_pos) {
        const std::string window = std::to_string(host->native_window());
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + window + " " + std::to_string(x_pos) +
                                      " " + std::to_string(y_pos)));
        settle();
        ASSERT_TRUE(gui_test::xdotool("click --repeat 2 --delay 60 1"));
        settle();
    }
    void keys(const std::string& arguments) {
        ASSERT_TRUE(gui_test::xdotool(arguments));
        settle();
    }
    void settle() {
        gui_test::pump_until([&] { host->idle(); }, [] { return false; }, 0.15);
    }

    std::shared_ptr<HarmelParams> params;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A just-intonation major scale whose second degree is still written in cents.
harmel_core::ValidatedScale walk_scale() {
    harmel_core::Preset preset;
    preset.display_name = "Just major";
    preset.scl_text =
        "! walk.scl\n!\nJust major\n 7\n 203.91\n 5/4 ! major third\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";
    auto scale = harmel_core::ValidatedScale::create(preset);
    EXPECT_TRUE(scale.has_value()) << scale.error();
    return *scale;
}

TEST_F(ScaleEditorWindow, TwelveAndTwentyFiveNotesInBothModes) {
    const gui_test::Rgb error = gui_test::rgb_hex(0xEB5B46); // the dark theme's error colour
    const gui_test::Rgb selection = gui_test::rgb_hex(0x5BAACF); // the diagram's note dots and spokes
    // The comparison strip: the small circle diagram at the right end of the note-count row.
    const auto strip_pixels = [&](const gui_test::Image& image) { return image.count(selection, 370, 76, 420, 112, 30); };
    struct Case {
        const char* name;
        bool twenty_five;
        editor::ReferenceMode mode;
    };
    const Case cases[] = {{"scale_editor_12_root", false, editor::ReferenceMode::Root},
                          {"scale_editor_12_equal", false, editor::ReferenceMode::Equal},
                          {"scale_editor_25_root", true, editor::ReferenceMode::Root},
                          {"scale_editor_25_equal", true, editor::ReferenceMode::Equal}};
    for (const Case& c : cases) {
        editor->draft = editor::open_scale_edit(c.twenty_five ? scale_of_25() : harmel_core::default_scale(), 0, false);
        editor->draft->reference_mode = c.mode;
        const auto image = shot(c.name);
        ASSERT_TRUE(image.has_value()) << c.name;
        // No message: nothing in the error colour.
        EXPECT_EQ(image->count(error, 0, 0, image->width, image->height, 8), 0u) << c.name;
        EXPECT_GT(strip_pixels(*image), 20u) << c.name;
    }
    // "+" on page one of 25 notes shows page two, where the new note is.
    editor::add_last_note(*editor->draft);
    ASSERT_EQ(editor->draft->page, 1u);
    ASSERT_TRUE(shot("scale_editor_26_page_two").has_value());
    editor->draft->page = 0;
    // The equal-division popup opens under its button, over the panel.
    press(330, 250);
    ASSERT_TRUE(shot("scale_editor_25_equal_popup").has_value());
    press(100, 285); // outside: the popup closes
    ASSERT_TRUE(shot("scale_editor_25_popup_closed").has_value());
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_FALSE(editor->draft->history.can_undo()); // nothing was replaced
    // A failing Apply keeps the panel and shows the message in the error colour.
    editor->draft->draft.name = "   ";
    editor::apply_scale_edit(*editor);
    const auto image = shot("scale_editor_25_message");
    ASSERT_TRUE(image.has_value());
    EXPECT_GT(image->count(error, 0, 0, image->width, image->height, 40), 10u);
    EXPECT_EQ(strip_pixels(*image), 0u); // no valid scale, no strip
}

// As a user would: open the editor on a ratio scale, double-click a note, type 9/8, Return, Apply; then
// the saved project, the editor's .scl export and harmel-cli's export all hold the ratio.
TEST_F(ScaleEditorWindow, JustIntonationWalkKeepsRatiosToStateAndExports) {
    constexpr int EDIT_X = 371, ICON_Y = 60, EXPORT_X = 396;
    const std::string expected =
        "! Edited in Velto Harmel\n! walk.scl\n!\nJust major\n 7\n9/8\n 5/4 ! major third\n"
        " 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";
    ASSERT_TRUE(shared->assign_prepared(0, walk_scale()));
    ASSERT_TRUE(shot("ji_walk_1_scale_panel").has_value());
    press(EDIT_X, ICON_Y);
    ASSERT_TRUE(editor->draft.has_value()) << "the edit icon opens the scale editor";
    ASSERT_TRUE(shot("ji_walk_2_editor").has_value());

    double_click(65, 134); // the note labelled 2, 203.910 cents
    keys("type --delay 40 9/8");
    ASSERT_TRUE(shot("ji_walk_3_typing").has_value());
    keys("key Return");
    ASSERT_NE(editor->draft->draft.note_text(0), nullptr);
    EXPECT_EQ(editor->draft->draft.note_text(0)->line, "9/8");
    EXPECT_FALSE(editor->draft->message);
    ASSERT_TRUE(shot("ji_walk_4_typed").has_value());

    press(30, 308); // Apply
    ASSERT_FALSE(editor->draft.has_value());
    // The major third's spoke, hovered: the caption under the diagram names it by its ratio (a screenshot).
    const std::string window = std::to_string(host->native_window());
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + window + " 150 203"));
    ASSERT_TRUE(shot("ji_walk_5_applied_hover_5_4").has_value());

    // The saved state: the project document the plug-in stores in the host's project.
    const std::string state = shared->snapshot().to_json();
    const auto project = harmel_core::Project::decode(state);
    ASSERT_TRUE(project.has_value()) << project.error();
    ASSERT_TRUE(project->slots[0].has_value());
    EXPECT_EQ(project->slots[0]->scl_text, expected);
    EXPECT_EQ(project->slots[0]->display_name, "Just major");

    // The editor's export, through its menu and a file chooser that answers with a path.
    const std::filesystem::path bin = folder / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path exported = folder / "walk.scl";
    std::ofstream(bin / "zenity") << "#!/bin/sh\necho '" << exported.string() << "'\n";
    std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    const std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    press(EXPORT_X, ICON_Y);
    ASSERT_TRUE(shot("ji_walk_6_export_menu").has_value());
    press(EXPORT_X - 60, ICON_Y + 24); // "Export as .scl + .kbm…"
    gui_test::pump_until([&] { host->idle(); }, [&] { return std::filesystem::exists(exported); }, 5.0);
    ::setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(read_file(exported), expected);

#ifdef HARMEL_CLI_PATH
    // harmel-cli exports the slot of the saved project the same way.
    std::ofstream(folder / "project.json") << state;
    const std::filesystem::path cli_out = folder / "cli.scl";
    const std::string command = std::string(HARMEL_CLI_PATH) + " export --project '" +
                                (folder / "project.json").string() + "' --slot 1 '" + cli_out.string() +
                                "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(read_file(cli_out), expected);
#endif
}

// The question before a changed draft is discarded, at twice the size, and the editor's tabs unlit.
TEST_F(ScaleEditorWindow, DiscardQuestionAtTwiceTheSize) {
    host.reset();
    editor.reset();
    auto preferences = preferences::Preferences::defaults();
    preferences.view.scale = 2.0;
    ASSERT_TRUE(preferences.save_to(folder / "preferences.json").has_value());
    ASSERT_NO_FATAL_FAILURE(
        open_editor_window(folder, HostRef(std::make_shared<EditorBridge>(shared, params))));
    editor->draft = editor::open_scale_edit(walk_scale(), 0, false);
    editor->draft->draft.set_note(1, *harmel_core::parse_typed_note("81/64"));
    editor->draft->draft.set_note(3, *harmel_core::parse_typed_note("7/4"));
    ASSERT_TRUE(shot("scale_editor_ratios_200").has_value());
    editor->draft->leaving = editor::LeaveTo::Close;
    ASSERT_TRUE(shot("scale_editor_discard_200").has_value());
    ASSERT_TRUE(editor->draft.has_value());
}

TEST_F(ScaleEditorWindow, LightThemeWithAnEditedDraft) {
    editor->preferences.view.dark = false;
    editor->draft = editor::open_scale_edit(harmel_core::default_scale(), 0, false);
    editor->draft->draft.name = "A rather long scale name that runs on past the width of the field";
    editor->draft->draft.notes[3] = 386.314;
    editor->draft->draft.notes.back() = 1901.955;
    const auto image = shot("scale_editor_12_light_tritave");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(gui_test::to_string(image->at(5, 120)), "#F6F6F2"); // the light panel behind the grid
}

} // namespace
