// The velto_ui support modules: interface-scale steps, columns, grip arithmetic, header and about menu.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imgui_harness.hpp"
#include "velto_ui/chrome.hpp"
#include "velto_ui/layout.hpp"
#include "velto_ui/resize_grip.hpp"
#include "velto_ui/scale.hpp"
#include "velto_ui/theme.hpp"

namespace {

using namespace velto_ui;

// Steps run from 0.5 to 2.0 in quarters. A tie such as 0.625, halfway between 0.5 and 0.75, goes
// to the lower step. Values outside the range clamp: 3.0 gives 2.0, and 0.0 or -4.0 give 0.5. NaN
// and either infinity fall back to 1.0.
TEST(InterfaceScale, SnapsToNearestStepWithTiesToTheLowerOne) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        double out;
    };
    const Case cases[] = {
        {0.625, 0.5}, {1.875, 1.75}, {1.1, 1.0}, {1.125, 1.0}, {1.13, 1.25}, {0.74, 0.75}, {2.0, 2.0},
        {3.0, 2.0},   {0.1, 0.5},    {0.0, 0.5}, {-4.0, 0.5},  {std::nan(""), 1.0}, {inf, 1.0}, {-inf, 1.0},
        {1.5, 1.5},   {1.374, 1.25}, {1.376, 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale::nearest_scale(c.in), c.out) << "input " << c.in;
        // The float entry point must agree on every case once the inputs are narrowed; 1.374 and
        // 1.376 still fall on their own sides of 1.375.
        EXPECT_EQ(scale::closest_ui_scale(static_cast<float>(c.in)), static_cast<float>(c.out)) << "input " << c.in;
    }
}

TEST(InterfaceScale, PercentLabels) {
    const char* expected[] = {"50%", "75%", "100%", "125%", "150%", "175%", "200%"};
    // Labels are compared index by index with STEPS, which therefore holds the seven steps in
    // ascending order.
    for (std::size_t i = 0; i < scale::STEPS.size(); ++i) {
        EXPECT_STREQ(scale::percent_label(scale::STEPS[i]).data(), expected[i]);
    }
}

// Each context keeps its own zoom. zoom_factor returns its second argument while nothing is
// stored, which is why 0.75 comes back before any request. initialize_scale and request_scale both
// snap what they store: 1.1 gives 1.0, NaN gives 1.0, 1.9 gives 2.0 and -1 gives 0.5.
// forget_context drops the stored value, so the default 1.25 is returned again.
TEST(InterfaceScale, RequestedZoomIsSnappedAndKeptPerContext) {
    harmel::test::ImGuiHarness first;
    harmel::test::ImGuiHarness second;
    EXPECT_EQ(scale::zoom_factor(first.context(), 0.75f), 0.75f);
    EXPECT_EQ(scale::initialize_scale(first.context(), 1.1f), 1.0f);
    EXPECT_EQ(scale::request_scale(second.context(), std::nanf("")), 1.0f);
    EXPECT_EQ(scale::request_scale(first.context(), 1.9f), 2.0f);
    EXPECT_EQ(scale::request_scale(second.context(), -1.0f), 0.5f);
    EXPECT_EQ(scale::zoom_factor(first.context()), 2.0f);
    EXPECT_EQ(scale::zoom_factor(second.context()), 0.5f);
    scale::forget_context(first.context());
    scale::forget_context(second.context());
    EXPECT_EQ(scale::zoom_factor(first.context(), 1.25f), 1.25f);
}

TEST(Columns, EqualWidthsAndCells) {
    // Two gaps of 3 leave 90 of the 96, so each column is 30. Column 2 starts at 10 + 2*(30+3) =
    // 76 and ends at 106; the cell's height runs from 5 to 5 + 24.
    const auto columns = layout::Columns::equal(3, 10.0f, 96.0f, 3.0f);
    EXPECT_EQ(columns.count, 3u);
    EXPECT_FLOAT_EQ(columns.column_width, 30.0f);
    const auto cell = columns.cell(2, 5.0f, 24.0f);
    EXPECT_FLOAT_EQ(cell.min.x, 76.0f);
    EXPECT_FLOAT_EQ(cell.min.y, 5.0f);
    EXPECT_FLOAT_EQ(cell.max.x, 106.0f);
    EXPECT_FLOAT_EQ(cell.max.y, 29.0f);
}

TEST(Columns, ViolatedPreconditionsNameTheCondition) {
    const std::string equal_message =
        "assertion failed: count > 0 && gap >= 0.0 && total_width >= gap * (count - 1) as f32";
    struct Case {
        unsigned count;
        float total;
        float gap;
    };
    // Each case breaks one clause of the message: a count of 0, a negative gap, and a total of 5
    // below the 3*(3-1) = 6 the gaps need.
    for (const Case& c : {Case{0, 100, 3}, Case{2, 100, -1}, Case{3, 5, 3}}) {
        try {
            (void)layout::Columns::equal(c.count, 0.0f, c.total, c.gap);
            ADD_FAILURE() << "no failure for count " << c.count;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(e.what(), equal_message);
        }
    }
    // Two columns make 0 and 1 the only valid indices, so column 2 must fail.
    const auto columns = layout::Columns::equal(2, 0.0f, 10.0f, 0.0f);
    try {
        (void)columns.cell(2, 0.0f, 1.0f);
        ADD_FAILURE() << "no failure for column 2";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "assertion failed: column < self.count");
    }
}

TEST(ResizeGrip, DragMovesTheCandidateOnlyPastTheMargin) {
    // 420 x 350 at zoom 1: one point along the diagonal direction moves the raw scale by
    // (dx*420 + dy*350) / (420^2 + 350^2).
    auto drag = resize_grip::begin_drag(ImVec2(400, 330), 1.0f, 420, 350, 1.0f);
    // The start pointer is stored multiplied by the zoom, and the candidate starts at the current
    // scale.
    EXPECT_FLOAT_EQ(drag.start_pointer.x, 400.0f);
    EXPECT_EQ(drag.candidate, 1.0f);

    resize_grip::update_drag(drag, ImVec2(440, 330), 1.0f); // raw = 1 + 40*420/298900 = 1.0562
    EXPECT_EQ(drag.candidate, 1.0f);
    // Release yields nothing while the candidate still equals the scale the drag began at.
    EXPECT_FALSE(resize_grip::release_drag(drag, 1.0f).has_value());

    resize_grip::update_drag(drag, ImVec2(520, 330), 1.0f); // raw = 1.1686: past the margin, snaps to 1.25
    EXPECT_EQ(drag.candidate, 1.25f);
    resize_grip::update_drag(drag, ImVec2(505, 330), 1.0f); // raw = 1.1475, within 0.145 of 1.25: kept
    EXPECT_EQ(drag.candidate, 1.25f);
    resize_grip::update_drag(drag, ImVec2(300, 200), 1.0f); // raw = 1 - (42000+45500)/298900 = 0.7073
    EXPECT_EQ(drag.candidate, 0.75f);
    // Release now yields a value because the candidate, 0.75, differs from the starting 1.0.
    ASSERT_TRUE(resize_grip::release_drag(drag, 1.0f).has_value());
    EXPECT_EQ(*resize_grip::release_drag(drag, 1.0f), 0.75f);
}

TEST(ResizeGrip, PointerIsMeasuredInPhysicalPixels) {
    // At zoom 2 a move of 40 points is 80 pixels.
    auto drag = resize_grip::begin_drag(ImVec2(100, 100), 2.0f, 420, 350, 2.0f);
    // At zoom 2 the pointer x of 100 is stored as 200 pixels.
    EXPECT_FLOAT_EQ(drag.start_pointer.x, 200.0f);
    resize_grip::update_drag(drag, ImVec2(60, 100), 2.0f); // raw = 2 - 80*420/298900 = 1.8876: kept
    EXPECT_EQ(drag.candidate, 2.0f);
    resize_grip::update_drag(drag, ImVec2(40, 100), 2.0f); // raw = 2 - 120*420/298900 = 1.8314
    EXPECT_EQ(drag.candidate, 1.75f);
}

TEST(ResizeGrip, DragIsAbandonedWhenItsWorldChanges) {
    const auto drag = resize_grip::begin_drag(ImVec2(0, 0), 1.0f, 420, 350, 1.0f);
    // The arguments are zoom, base width and height, whether Escape is down and whether pointer
    // input is present; a change in any of them ends the drag.
    EXPECT_TRUE(resize_grip::drag_still_valid(drag, 1.0f, 420, 350, false, true));
    EXPECT_FALSE(resize_grip::drag_still_valid(drag, 1.0f, 420, 350, true, true));   // Escape
    EXPECT_FALSE(resize_grip::drag_still_valid(drag, 1.25f, 420, 350, false, true)); // scale changed
    EXPECT_FALSE(resize_grip::drag_still_valid(drag, 1.0f, 400, 350, false, true));  // base size changed
    EXPECT_FALSE(resize_grip::drag_still_valid(drag, 1.0f, 420, 350, false, false)); // pointer input lost
}

TEST(ResizeGrip, OverlayShrinksInSmallWindows) {
    // At 420 wide, (420 - 24) / 240 = 1.65, but the factor is held at 1.
    const auto big = resize_grip::overlay_geometry(420, 350);
    EXPECT_FLOAT_EQ(big.factor, 1.0f);
    EXPECT_FLOAT_EQ(big.min.x, 90.0f);
    EXPECT_FLOAT_EQ(big.max.y - big.min.y, 104.0f);
    const auto small = resize_grip::overlay_geometry(144, 350); // (144 - 24) / 240 = 0.5
    EXPECT_FLOAT_EQ(small.factor, 0.5f);
    EXPECT_FLOAT_EQ(small.max.x - small.min.x, 120.0f);
    EXPECT_FLOAT_EQ(small.label_size, 18.0f);
    EXPECT_FLOAT_EQ(small.hint_top, 41.0f);
}

// The press lands on the grip in the area's lower right corner. Dragging to (530, 440) moves 120
// and 100 points, so raw = 1 + (120*420 + 100*350) / 298900 = 1.2857, which snaps to 1.25. apply
// stays false while the button is held and turns true on the frame it is released.
TEST(ResizeGrip, EscapeDuringADragAppliesNothingAndReleaseAppliesTheCandidate) {
    harmel::test::ImGuiHarness ui;
    const layout::Rect area{ImVec2(0, 0), ImVec2(420, 350)};
    const resize_grip::OverlayStyle style{IM_COL32_BLACK, IM_COL32_BLACK, IM_COL32_WHITE, IM_COL32_WHITE, nullptr, nullptr};
    resize_grip::ShowResult result;
    auto body = [&] { result = resize_grip::show(area, 420, 350, 1.0f, style); };

    // Press on the grip, drag far out, release: 1.0 -> the candidate.
    ui.pointer(410, 340, false);
    ui.frame(body);
    ui.pointer(410, 340, true);
    ui.frame(body);
    ui.pointer(530, 440, true);
    ui.frame(body);
    EXPECT_FALSE(result.apply);
    ui.pointer(530, 440, false);
    ui.frame(body);
    EXPECT_TRUE(result.apply);
    EXPECT_EQ(result.scale, 1.25f);

    // The same with Escape in the middle: nothing is applied.
    ui.pointer(410, 340, true);
    ui.frame(body);
    ui.pointer(530, 440, true);
    ui.frame(body);
    // Key 27 is held for one frame in the middle of the drag and then let go; the release
    // afterwards must not apply the candidate.
    ui.io().KeysDown[27] = true;
    ui.frame(body);
    ui.io().KeysDown[27] = false;
    ui.frame(body);
    ui.pointer(530, 440, false);
    ui.frame(body);
    EXPECT_FALSE(result.apply);
}

TEST(AboutMenu, ColumnCountFollowsTheWidth) {
    struct Case {
        float inner;
        float button;
        unsigned columns;
    };
    // The count is floor((inner + 3) / (button + 3)), with at least one column and at most seven:
    // 77 gives 80/40 = 2 and 76 gives 79/40 = 1.975, so 1. For 1000 and 10, 1003/13 = 77 is held
    // at 7.
    const Case cases[] = {
        {280, 37, 7}, // floor(283 / 40) = 7
        {200, 37, 5}, // floor(203 / 40) = 5
        {36, 37, 1},  // formula gives 0: one column
        {0, 37, 1},   {77, 37, 2},  {76, 37, 1}, {1000, 10, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(chrome::scale_columns(c.inner, c.button), c.columns) << c.inner;
    EXPECT_FLOAT_EQ(chrome::about_menu_width(420), 304.0f);
    EXPECT_FLOAT_EQ(chrome::about_menu_width(200), 188.0f);
}

TEST(AboutMenu, NarrowWindowStillShowsTheGridAndClickingAStepReportsIt) {
    for (float width : {420.0f, 60.0f}) {
        harmel::test::ImGuiHarness ui(width, 350.0f);
        bool dark = true;
        chrome::AboutResult about;
        bool open_request = true;
        std::optional<std::string> message = std::string("Could not read the folder");
        // open_request forces open_about on the first frame only; after that the menu opens again
        // only when the walk below asks for it.
        auto body = [&] {
            chrome::HeaderResponse header =
                chrome::header(layout::Rect{ImVec2(0, 0), ImVec2(width, 350)}, "harmel", dark, ui.fonts());
            header.open_about = header.open_about || open_request;
            open_request = false;
            chrome::AboutContext context;
            context.mts_library_missing = true;
            context.status_message = &message;
            context.content_width = width;
            context.content_height = 350;
            about = chrome::about_menu(header, {"Velto Harmel", "0.5.0-beta.3", "https://example.invalid", "Velto Audio"},
                                       context, 1.0f, ui.fonts());
        };
        ui.frame(body);
        // The menu takes a second frame before it reports itself open.
        ui.frame(body);
        EXPECT_TRUE(about.open) << width;

        // Walk down one vertical line through the grid, reopening the menu after every choice: one
        // column shows all seven steps in order there; at full width the line meets only one column.
        std::vector<float> found;
        for (float y = 40; y < 350 && found.size() < 7; y += 3) {
            if (!about.open) {
                open_request = true;
                ui.frame(body);
            }
            ui.click(24, y, body);
            // Consecutive clicks 3 points apart often hit the same button, so a value is recorded
            // only when it differs from the last one found.
            if (about.chosen_scale && (found.empty() || found.back() != *about.chosen_scale)) {
                found.push_back(*about.chosen_scale);
            }
        }
        if (width < 100) {
            EXPECT_EQ(found, (std::vector<float>{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f}));
        } else {
            EXPECT_EQ(found, (std::vector<float>{0.5f})); // seven columns in one row
        }
    }
}

TEST(Header, ThemeSwitchFlipsTheFlagAndTitleOpensTheMenu) {
    harmel::test::ImGuiHarness ui;
    bool dark = true;
    chrome::HeaderResponse header;
    auto body = [&] { header = chrome::header(layout::Rect{ImVec2(0, 0), ImVec2(420, 350)}, "harmel", dark, ui.fonts()); };
    // The theme switch sits near the right edge, and a click on it flips dark from true to false.
    ui.click(420 - 24, 20, body);
    EXPECT_TRUE(header.theme_clicked);
    EXPECT_FALSE(dark);
    // The tooltip names the theme the switch leads to, so it offers dark while dark is false.
    EXPECT_STREQ(chrome::theme_tooltip(dark), "Switch to dark theme");
    EXPECT_STREQ(chrome::theme_tooltip(true), "Switch to light theme");
    ui.click(30, 20, body);
    EXPECT_TRUE(header.open_about);
    // Each click yields a fresh response, so the earlier theme click is no longer reported.
    EXPECT_FALSE(header.theme_clicked);
    ui.click(210, 20, body); // the brand
    EXPECT_TRUE(header.open_about);
    ui.click(300, 20, body); // neither
    EXPECT_FALSE(header.open_about);
}

TEST(Theme, AppliesTheMakersColoursAndSpacing) {
    harmel::test::ImGuiHarness ui;
    theme::apply_theme(ui.context(), false);
    // style refers to the live style of the current context, so it shows what each later
    // apply_theme wrote.
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Text]), theme::rgb(0x161715));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_WindowBg]), theme::rgb(0xF6F6F2));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_FrameBg]), theme::rgb(0xD7D9D3));
    theme::apply_theme(ui.context(), true);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Text]), theme::rgb(0xEEEEE8));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_WindowBg]), theme::rgb(0x202220));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_TextSelectedBg]), theme::rgb(0x5BAACF));
    // Spacing and rounding are checked after the dark theme only.
    EXPECT_FLOAT_EQ(style.ItemSpacing.x, 8.0f);
    EXPECT_FLOAT_EQ(style.ItemSpacing.y, 6.0f);
    EXPECT_FLOAT_EQ(style.FramePadding.x, 7.0f);
    EXPECT_FLOAT_EQ(style.ScrollbarSize, 6.0f);
    EXPECT_FLOAT_EQ(style.WindowRounding, 6.0f);
}

TEST(Theme, ScaledColourRoundsAndClampsEveryChannel) {
    // #FFAD5C at 0.16: 255 -> 40.8 -> 41, 173 -> 27.68 -> 28, 92 -> 14.72 -> 15, alpha 255 -> 41.
    EXPECT_EQ(theme::scaled(theme::rgb(0xFFAD5C), 0.16f), IM_COL32(41, 28, 15, 41));
    // Doubling clamps each channel at 255, while 92 * 2 = 184 fits; the alpha channel is clamped
    // as well.
    EXPECT_EQ(theme::scaled(theme::rgb(0xFFAD5C), 2.0f), IM_COL32(255, 255, 184, 255));
}

TEST(Typography, UbuntuComesFirstAndTextStylesHaveTheirSizes) {
    harmel::test::ImGuiHarness ui;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_GE(atlas.Fonts.Size, 2);
    EXPECT_STREQ(atlas.ConfigData[0].Name, "Ubuntu-Regular");
    EXPECT_EQ(ImGui::GetIO().FontDefault, ui.fonts().get(typography::TextStyle::Body));
    using typography::TextStyle;
    const std::pair<TextStyle, float> sizes[] = {{TextStyle::Body, 14}, {TextStyle::Button, 11}, {TextStyle::Small, 11},
                                                 {TextStyle::Heading, 18}, {TextStyle::Monospace, 11}};
    for (auto [style, size] : sizes) {
        EXPECT_EQ(typography::text_style_size(style), size);
        // Each style's drawn size, FontSize * Scale, must equal its nominal size.
        EXPECT_FLOAT_EQ(ui.fonts().get(style)->FontSize * ui.fonts().get(style)->Scale, size);
    }
    // Rasterised at twice the size for a 200 % window, still drawn at the style's size.
    const auto zoomed = typography::install_fonts(ui.context(), harmel::editor::ubuntu_regular_font(), 2.0f);
    // The atlas is rebuilt because new fonts were added to it.
    ASSERT_TRUE(atlas.Build());
    EXPECT_FLOAT_EQ(zoomed.get(TextStyle::Heading)->FontSize, 36.0f);
    EXPECT_FLOAT_EQ(zoomed.get(TextStyle::Heading)->FontSize * zoomed.get(TextStyle::Heading)->Scale, 18.0f);
}

} // namespace
