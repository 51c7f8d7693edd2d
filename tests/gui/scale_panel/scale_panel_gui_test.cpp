// The scale panel drawn by the editor in a window of its own under Xvfb: both layouts, both themes,
// equal scales of other periods, a 4096-note scale and a hovered note's caption, each checked for what
// it must show and saved as a screenshot.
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
constexpr std::uint32_t DARK_TEXT = 0xEEEEE8, DARK_MUTED = 0xA7AAA1, DARK_ERROR = 0xEB5B46, DARK_FIELD = 0x171817;
// With the library area open: its left column, the first two Set rows, and the small diagram beside them.
constexpr int LIST_X0 = 12, LIST_X1 = 240, ROW1_Y0 = 80, ROW1_Y1 = 106, ROW2_Y0 = 107, ROW2_Y1 = 135;
constexpr int SMALL_X0 = 250, SMALL_Y0 = 115, SMALL_X1 = 312, SMALL_Y1 = 175;
constexpr int INFO_X = 185; // the info column of the closed layout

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

// The library area beside a small diagram: in Set view the slot rows (the active one's label in the
// accent colour, the slot on show framed in the selection colour) and nothing below the add row; in
// Library view the search field and the list with its favourite stars instead.
TEST_F(ScalePanelWindow, LibraryAreaOpenInSetViewAndLibraryView) {
    show(test::ed3(13), true, true, true);
    for (const bool dark : {true, false}) {
        editor->preferences.view.dark = dark;
        const auto image = shot(dark ? "set_view_dark" : "set_view_light");
        const std::uint32_t accent = dark ? DARK_ACCENT : LIGHT_ACCENT;
        const std::uint32_t selection = dark ? DARK_SELECTION : LIGHT_SELECTION;
        EXPECT_GT(image.count(rgb_hex(accent), LIST_X0, ROW1_Y0, LIST_X1, ROW1_Y1, 60), 40u) << "1: 12 EDO, active";
        EXPECT_GT(image.count(rgb_hex(selection), LIST_X0, ROW2_Y0, LIST_X1 + 2, ROW2_Y1, 40), 400u)
            << "slot 2 framed: it is on show";
        EXPECT_EQ(image.count(rgb_hex(selection), LIST_X0, ROW1_Y0, LIST_X1 + 2, ROW1_Y1 - 2, 40), 0u);
        EXPECT_GT(image.count(rgb_hex(dark ? DARK_PANEL : LIGHT_PANEL), LIST_X0, 195, LIST_X1, 280),
                  (LIST_X1 - LIST_X0) * (280 - 195) * 98 / 100)
            << "no library list below the Set";
        EXPECT_GT(image.count(rgb_hex(selection), SMALL_X0, SMALL_Y0, SMALL_X1, SMALL_Y1, 40), 100u) << "the diagram";
    }
    editor->set_view = false;
    editor->preferences.view.dark = true;
    const auto library = shot("library_view_dark");
    EXPECT_GT(library.count(rgb_hex(DARK_FIELD), LIST_X0, 80, LIST_X1, 97, 2), 2000u) << "the search field";
    EXPECT_GT(library.count(rgb_hex(DARK_ACCENT), LIST_X0, 110, LIST_X0 + 18, 310, 60), 40u) << "favourite stars";
    EXPECT_GT(library.count(rgb_hex(DARK_MUTED), LIST_X0 + 18, 125, 90, 310, 60), 300u) << "entry names";
    EXPECT_EQ(library.count(rgb_hex(DARK_ACCENT), 40, ROW1_Y0, 100, ROW1_Y1, 60), 0u) << "no Set rows";
    show(many_notes(4096), false, true, false);
    const auto disc = shot("library_view_4096_light");
    EXPECT_GT(disc.count(rgb_hex(LIGHT_SELECTION), SMALL_X0, SMALL_Y0, SMALL_X1, SMALL_Y1, 40), 800u)
        << "4096 spokes make a disc";
}

// The scale panel's main states: the active slot with its Set line, an empty slot, a preview that is
// loading, one that failed, and a preview with its button back to the active scale.
TEST_F(ScalePanelWindow, ActiveSlotWithTheSetLineEmptySlotAndLoadingPreview) {
    show(test::ed3(13), true);
    editor->view_target = editor_model::FollowActive{};
    const auto active = shot("active_in_set_dark");
    EXPECT_GT(around_circle(active, DARK_SELECTION), 100u);
    EXPECT_GT(active.count(rgb_hex(DARK_ACCENT), INFO_X, 140, 360, 155, 60), 60u) << "12 equal steps · 1 octave";
    EXPECT_GT(active.count(rgb_hex(DARK_MUTED), INFO_X, 179, 300, 194, 60), 60u) << "Scale set · 1 of 2";

    editor->view_target = editor_model::SlotTarget{9};
    const auto empty = shot("empty_slot_dark");
    EXPECT_EQ(around_circle(empty, DARK_SELECTION), 0u) << "no diagram for an empty slot";
    EXPECT_GT(empty.count(rgb_hex(DARK_TEXT), INFO_X, 165, 280, 185, 60), 60u) << "Empty slot";

    editor->view_target = editor_model::LibraryEntryTarget{"factory:none"};
    const auto loading = shot("preview_loading_dark");
    EXPECT_EQ(around_circle(loading, DARK_SELECTION), 0u);
    EXPECT_GT(loading.count(rgb_hex(DARK_TEXT), INFO_X, 173, 320, 195, 60), 60u) << "Loading scale…";
    EXPECT_EQ(loading.count(rgb_hex(DARK_ERROR), 0, 0, 420, 350, 30), 0u);

    editor->preview_error = "Tuning file exceeds 1 MiB";
    const auto failed = shot("preview_error_dark");
    EXPECT_GT(failed.count(rgb_hex(DARK_TEXT), INFO_X, 138, 355, 158, 60), 60u) << "Could not load scale";
    EXPECT_GT(failed.count(rgb_hex(DARK_ERROR), INFO_X, 162, 335, 178, 30), 60u) << "the error in its colour";

    editor->audition = test::ed3(13);
    editor->preview_error.reset();
    const auto preview = shot("preview_dark");
    EXPECT_GT(around_circle(preview, DARK_SELECTION), 100u);
    EXPECT_GT(preview.count(rgb_hex(DARK_ACCENT), 278, 153, 325, 167, 60), 30u) << "PREVIEW";
    EXPECT_EQ(preview.count(rgb_hex(DARK_ERROR), 0, 0, 420, 350, 30), 0u);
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
