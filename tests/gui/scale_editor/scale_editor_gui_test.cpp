// The scale editor drawn by the real window host (pugl, OpenGL, Dear ImGui) under Xvfb. The draft is
// opened the way the scale panel opens it; the screenshots land in the build folder's screenshots/.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor/editor.hpp"
#include "editor/scale_edit_model.hpp"
#include "harmel_params.hpp"
#include "velto_ui/window_host.hpp"
#include "x11_capture.hpp"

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

class ScaleEditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        folder = std::filesystem::temp_directory_path() / "harmel-scale-editor-gui";
        std::filesystem::create_directories(folder);
        shared = harmel_core::Shared::create();
        params = std::make_shared<HarmelParams>(shared);
        editor = std::make_unique<editor::Editor>(shared, HostRef(std::make_shared<EditorBridge>(shared, params)),
                                                  editor::Editor::Options{folder / "preferences.json", false});
        auto opened = velto_ui::WindowHost::open(*editor, {});
        ASSERT_TRUE(opened.has_value()) << opened.error();
        host = std::move(*opened);
        host->show();
    }
    void TearDown() override {
        host.reset();
        editor.reset();
        std::filesystem::remove_all(folder);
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

    gui_test::Display x;
    std::filesystem::path folder;
    std::shared_ptr<harmel_core::Shared> shared;
    std::shared_ptr<HarmelParams> params;
    std::unique_ptr<editor::Editor> editor;
    std::unique_ptr<velto_ui::WindowHost> host;
};

TEST_F(ScaleEditorWindow, TwelveAndTwentyFiveNotesInBothModes) {
    const gui_test::Rgb error = gui_test::rgb_hex(0xEB5B46); // the dark theme's error colour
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
    }
    // A failing Apply keeps the panel and shows the message in the error colour.
    editor->draft->draft.name = "   ";
    editor::apply_scale_edit(*editor);
    const auto image = shot("scale_editor_25_message");
    ASSERT_TRUE(image.has_value());
    EXPECT_GT(image->count(error, 0, 0, image->width, image->height, 40), 10u);
}

} // namespace
