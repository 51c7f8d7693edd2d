// The scale panel drawn by the editor in a window of its own under Xvfb: both layouts, both themes,
// equal scales of other periods, a 4096-note scale and a hovered note's caption, saved as screenshots.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "editor_window.hpp"
#include "scale_texts.hpp"

namespace {

using namespace harmel;
using gui_test::rgb_hex;

constexpr std::uint32_t DARK_ACCENT = 0xFFAD5C, LIGHT_ACCENT = 0xA63D05;
constexpr std::uint32_t DARK_SELECTION = 0x5BAACF, LIGHT_SELECTION = 0x123797;
constexpr std::uint32_t DARK_PANEL = 0x202220, LIGHT_PANEL = 0xF6F6F2;
// The large diagram of the closed layout: centre and radius in points (= pixels at 100 %).
constexpr int CX = 12 + 12 + 80, CY = 46 + 34 + 21 + 80;
constexpr float RADIUS = 160.0f * 54.0f / 138.0f;
constexpr int EXPORT_X = 420 - 12 - 12, EXPORT_Y = 46 + 14; // the export icon's centre
constexpr std::uint32_t DARK_TEXT = 0xEEEEE8;

harmel_core::ValidatedScale many_notes(int n) {
    return test::validated(std::to_string(n) + " EDO", test::equal_text(n, "2/1", 1200.0));
}

class ScalePanelWindow : public gui_test::EditorWindowTest {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        shared = harmel_core::Shared::create();
        ASSERT_NO_FATAL_FAILURE(open_editor_window(
            std::filesystem::temp_directory_path() / ("harmel-scale-panel-gui-" + std::to_string(::getpid())),
            HostRef{}, 420, 350));
    }
    gui_test::Image shot(const std::string& name) {
        draw();
        auto image = x.capture(parent);
        EXPECT_TRUE(image.has_value());
        if (!image) return {};
        EXPECT_FALSE(image->save_png("scale_panel_" + name).empty());
        return *image;
    }
    void show(const harmel_core::ValidatedScale& scale, bool dark, bool library_open = false,
              bool set_view = false) {
        const auto slot = shared->append_prepared(scale);
        ASSERT_TRUE(slot.has_value()) << slot.error();
        editor->view_target = editor_model::SlotTarget{static_cast<unsigned>(*slot)};
        editor->preferences.view.dark = dark;
        editor->preferences.view.browser_open = library_open;
        editor->set_view = set_view;
    }
    static std::size_t around_circle(const gui_test::Image& image, std::uint32_t colour) {
        const int r = static_cast<int>(RADIUS) + 16;
        return image.count(rgb_hex(colour), CX - r, CY - r, CX + r, CY + r, 40);
    }
};

TEST_F(ScalePanelWindow, TwelveEqualInBothThemes) {
    for (bool dark : {true, false}) {
        show(test::edo(12), dark);
        const auto image = shot(dark ? "12edo_dark" : "12edo_light");
        EXPECT_EQ(gui_test::to_string(image.at(200, 320)),
                  gui_test::to_string(rgb_hex(dark ? DARK_PANEL : LIGHT_PANEL)));
        // The root spoke in the accent colour straight up, the others in the selection colour.
        EXPECT_GT(
            image.count(rgb_hex(dark ? DARK_ACCENT : LIGHT_ACCENT), CX - 2, CY - 60, CX + 3, CY - 14, 40),
            20u);
        EXPECT_GT(around_circle(image, dark ? DARK_SELECTION : LIGHT_SELECTION), 100u);
    }
}

TEST_F(ScalePanelWindow, WhiteKeyMappingDrawsOnlyThePlayedDegrees) {
    // Twelve equal notes with the black keys unmapped: five of the twelve spokes are left out.
    show(test::edo(12), true);
    const std::size_t all = around_circle(shot("12edo_all_keys"), DARK_SELECTION);
    harmel_core::Preset preset = test::edo(12).preset();
    preset.display_name = "12 EDO on the white keys";
    preset.kbm_text = "12\n0\n127\n60\n69\n440.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";
    const auto white = harmel_core::ValidatedScale::create(preset);
    ASSERT_TRUE(white) << white.error();
    show(*white, true);
    const std::size_t played = around_circle(shot("12edo_white_keys_dark"), DARK_SELECTION);
    EXPECT_GT(played, all / 3);
    EXPECT_LT(played, all * 3 / 4);
    show(*white, false);
    shot("12edo_white_keys_light");
}

TEST_F(ScalePanelWindow, ThirteenEqualStepsOfTheTritaveAndFourThousandNotes) {
    show(test::ed3(13), true);
    shot("13ed3_dark");
    show(many_notes(4096), true);
    const auto image = shot("4096_notes_dark");
    // Spokes only: the circle is a disc of the selection colour.
    EXPECT_GT(around_circle(image, DARK_SELECTION), 4000u);
}

TEST_F(ScalePanelWindow, LibraryAreaOpenInSetViewAndLibraryView) {
    show(test::ed3(13), true, true, true);
    shot("set_view_dark");
    editor->preferences.view.dark = false;
    shot("set_view_light");
    editor->set_view = false;
    editor->preferences.view.dark = true;
    shot("library_view_dark");
    show(many_notes(4096), false, true, false);
    shot("library_view_4096_light");
}

TEST_F(ScalePanelWindow, ActiveSlotWithTheSetLineEmptySlotAndLoadingPreview) {
    show(test::ed3(13), true);
    editor->view_target = editor_model::FollowActive{};
    shot("active_in_set_dark");
    editor->view_target = editor_model::SlotTarget{9};
    shot("empty_slot_dark");
    editor->view_target = editor_model::LibraryEntryTarget{"factory:none"};
    shot("preview_loading_dark");
    editor->preview_error = "Tuning file exceeds 1 MiB";
    shot("preview_error_dark");
    editor->audition = test::ed3(13);
    editor->preview_error.reset();
    shot("preview_dark");
}

TEST_F(ScalePanelWindow, FactoryScaleWithItsDescription) {
    const library::Entry* entry = nullptr;
    for (const auto& candidate : editor->library->entries()) {
        if (candidate.id == "factory:ji-major") entry = &candidate;
    }
    ASSERT_NE(entry, nullptr);
    auto scale = harmel_core::ValidatedScale::create(*entry->preset);
    ASSERT_TRUE(scale.has_value());
    show(*scale, true);
    shot("ji_major_dark");
    editor->preferences.view.browser_open = true;
    shot("ji_major_details_dark");
}

TEST_F(ScalePanelWindow, HoveredNoteNamesItsInterval) {
    // A just major third (386.3 cents) and fifth: the third reads 13.7 cents below the 12-EDO step.
    show(test::validated("Just triad", test::scala_text("triad", {"386.3137", "701.955", "2/1"})), true);
    draw();
    const int angle_x = CX + static_cast<int>(50.0 * std::cos(386.3137 / 1200.0 * 2 * M_PI - M_PI / 2));
    const int angle_y = CY + static_cast<int>(50.0 * std::sin(386.3137 / 1200.0 * 2 * M_PI - M_PI / 2));
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(host->native_window()) + " " +
                                  std::to_string(angle_x) + " " + std::to_string(angle_y)));
    const auto image = shot("hover_major_third_dark");
    // The hovered dot is ringed and joined to the nearest step in the accent colour.
    EXPECT_GT(around_circle(image, DARK_ACCENT), 60u);
    show(test::edo(12), false);
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(host->native_window()) + " " +
                                  std::to_string(CX + 45) + " " + std::to_string(CY)));
    shot("hover_12edo_light");
}

TEST_F(ScalePanelWindow, ExportIconWithItsMenuAndDisabledWithoutAScale) {
    show(test::edo(12), true);
    editor->view_target = editor_model::SlotTarget{9};
    const auto empty = shot("export_disabled_dark");
    show(test::ed3(13), true);
    draw();
    // The export icon is the last of the bar: 23 points square, at the panel's right end.
    const std::string window = std::to_string(host->native_window());
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + window + " " + std::to_string(EXPORT_X) + " " +
                                  std::to_string(EXPORT_Y)));
    shot("export_tooltip_dark"); // for the eye: the tooltip beside the icon
    ASSERT_TRUE(gui_test::xdotool("click --window " + window + " 1"));
    const auto menu = shot("export_menu_dark");
    // The menu opens below the icon, over the info column; it is not there before the click.
    const auto menu_text = [](const gui_test::Image& image) {
        return image.count(rgb_hex(DARK_TEXT), EXPORT_X - 200, EXPORT_Y + 14, 419, EXPORT_Y + 80, 30);
    };
    EXPECT_GT(menu_text(menu), menu_text(empty) + 40);
    ASSERT_TRUE(gui_test::xdotool("key --window " + window + " Escape"));
}

} // namespace
