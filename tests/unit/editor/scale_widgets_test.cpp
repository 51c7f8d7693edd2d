// The scale panel's small drawing helpers in an ImGui context without a window: fitting texts, the
// compact row style, icon colours and the diagram's hover through real pointer input.
#include <gtest/gtest.h>

#include "editor/rendering/icons.hpp"
#include "editor/rendering/scale_diagram.hpp"
#include "editor/text_fit.hpp"
#include "editor_theme.hpp"
#include "imgui_harness.hpp"
#include "scale_texts.hpp"

namespace {

using namespace harmel;
// Three bytes long, which is why the checks below compare the last three bytes of a cut text
// against it.
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

// A wrap width of zero turns wrapping off, and FLT_MAX sets no maximum width, so the result is the
// width of the whole string on one line.
float width_of(ImFont& font, float size, const std::string& text) {
    return font.CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
}

// A text that fits must come back unchanged; a text that does not fit must come back no wider than
// the limit, ending in the ellipsis, with everything before it taken from the start of the
// original.
TEST(TextFit, OneLineIsCutWithAnEllipsisOnlyWhenItDoesNotFit) {
    test::ImGuiHarness ui;
    ImFont& font = *ui.fonts().get(velto_ui::typography::TextStyle::Heading);
    const std::string name = "Werckmeister III well temperament \xC3\xA9t\xC3\xA9";
    const float full = width_of(font, 20.0f, name);
    // One point of slack above the measured width, so the cut must not happen and no ellipsis may
    // be added.
    EXPECT_EQ(editor::ellipsize(font, 20.0f, name, full + 1.0f), name);
    // Two proportional limits and a fixed 40 points, which leaves room for only a few characters
    // before the ellipsis.
    for (float width : {full * 0.7f, full * 0.3f, 40.0f}) {
        const std::string cut = editor::ellipsize(font, 20.0f, name, width);
        EXPECT_LE(width_of(font, 20.0f, cut), width) << cut;
        ASSERT_GE(cut.size(), 3u);
        EXPECT_EQ(cut.substr(cut.size() - 3), ELLIPSIS);
        // rfind starting at position 0 can only match at the very start, so a result of 0 proves
        // that the kept part begins the name.
        EXPECT_EQ(name.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << cut; // a prefix of the name
    }
}

TEST(TextFit, WrapsIntoAtMostTwoRowsAndCutsTheLast) {
    test::ImGuiHarness ui;
    ImFont& font = *ui.fonts().get(velto_ui::typography::TextStyle::Heading);
    const std::string short_name = "Pelog";
    EXPECT_EQ(editor::wrap_rows(font, 18.0f, short_name, 150.0f, 2), std::vector<std::string>{"Pelog"});
    const std::string two = "Bohlen Pierce equal";
    // The limit fits "Bohlen Pierce" with 2 points to spare, so "equal" cannot join the first row
    // and moves to the second.
    const auto rows = editor::wrap_rows(font, 18.0f, two, width_of(font, 18.0f, "Bohlen Pierce") + 2.0f, 2);
    EXPECT_EQ(rows, (std::vector<std::string>{"Bohlen Pierce", "equal"}));
    const std::string long_name =
        "Harry Partch forty three tone just intonation gamut from Genesis of a Music";
    // Too long for two rows of 150 points, so the result stops at the row limit of 2 and the
    // second row carries the cut.
    const auto cut = editor::wrap_rows(font, 18.0f, long_name, 150.0f, 2);
    ASSERT_EQ(cut.size(), 2u);
    for (const auto& row : cut)
        EXPECT_LE(width_of(font, 18.0f, row), 150.0f) << row;
    EXPECT_EQ(cut[1].substr(cut[1].size() - 3), ELLIPSIS);
    // A line break starts a new row; the last row never holds one.
    EXPECT_EQ(editor::wrap_rows(font, 18.0f, "Just\nmajor\ntriad", 150.0f, 2),
              (std::vector<std::string>{"Just", "major triad"}));
}

// compact_rows returns a guard; while it lives the vertical spacing, padding and font shrink, and
// at the end of its block every value goes back to the one read before.
TEST(CompactRows, AppliesForItsScopeOnly) {
    test::ImGuiHarness ui;
    ui.frame([&] {
        const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        {
            // Bound to a named local so that it lives to the closing brace; its destruction there
            // brings back the values checked after the block.
            const auto compact =
                editor_theme::compact_rows(ui.fonts().get(velto_ui::typography::TextStyle::Small));
            EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 1.0f);
            // Only the vertical spacing changes; the horizontal spacing is the value captured
            // before the scope.
            EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, spacing.x);
            EXPECT_EQ(ImGui::GetFontSize(), 11.0f);
            // ImGui's frame height is the font size plus twice the vertical frame padding, so 18
            // with an 11-point font means a padding of 3.5 in the compact style.
            EXPECT_FLOAT_EQ(ImGui::GetFrameHeight(), 18.0f);
        }
        EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, spacing.y);
        EXPECT_EQ(ImGui::GetStyle().FramePadding.y, padding.y);
        // This is a fixed 14 rather than a value captured before the scope, so it also pins the
        // font size this frame starts with.
        EXPECT_EQ(ImGui::GetFontSize(), 14.0f);
    });
}

// The expected colours differ by kind: Power, Dot and Star take the accent colour when on, while
// Gear and Triangle stay muted when on and only turn to the text colour when hovered and off.
TEST(Icons, GlyphColourByKindState) {
    const auto p = editor_theme::palette(true);
    using rendering::IconKind;
    const struct {
        IconKind kind;
        bool on, hovered;
        ImU32 colour;
    } cases[] = {
        {IconKind::Power, true, false, p.accent},  {IconKind::Power, false, true, p.muted},
        {IconKind::Dot, true, true, p.accent},     {IconKind::Speaker, false, false, p.muted},
        {IconKind::Gear, false, true, p.text},     {IconKind::Gear, true, false, p.muted},
        {IconKind::Star, true, false, p.accent},   {IconKind::Star, false, true, p.text},
        {IconKind::Star, false, false, p.muted},   {IconKind::Triangle, true, false, p.muted},
        {IconKind::Triangle, false, true, p.text}, {IconKind::Cross, false, true, p.text},
    };
    // On failure the kind is printed as its integer value, together with both flags, so the
    // failing row can be found in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(rendering::icon_colour(c.kind, c.on, c.hovered, p), c.colour)
            << static_cast<int>(c.kind) << " " << c.on << " " << c.hovered;
    }
}

// Two identical triangle icons side by side; only the last argument differs, and only the icon
// with true may count a click, even though both are drawn.
TEST(Icons, DisabledIconShowsButCannotBeClicked) {
    test::ImGuiHarness ui;
    const auto p = editor_theme::palette(false);
    int clicks[2] = {0, 0};
    const auto body = [&] {
        for (int i = 0; i < 2; ++i) {
            ImGui::SetCursorScreenPos(ImVec2(10.0f + 30.0f * static_cast<float>(i), 10.0f));
            const auto r = rendering::sized_icon(i == 0 ? "on" : "off", rendering::IconKind::Triangle, true,
                                                 16.0f, "tip", p, i == 0);
            clicks[i] += r.clicked;
        }
    };
    // Each click lands at the centre of a 16-point icon: x 10 + 8 = 18 and 40 + 8 = 48, y 10 + 8 =
    // 18.
    ui.click(18, 18, body);
    ui.click(48, 18, body);
    EXPECT_EQ(clicks[0], 1);
    EXPECT_EQ(clicks[1], 0);
}

// For each size the diagram's item must take exactly its space, report hover under a pointer
// resting inside it, and never become active from hover alone.
TEST(ScaleDiagramWidget, TakesItsSpaceAndSensesHoverOnly) {
    test::ImGuiHarness ui;
    const auto shape = editor_model::ScaleShape::from_prepared(test::edo(12).prepared());
    const auto p = editor_theme::palette(true);
    for (float size : {160.0f, 56.0f, 24.0f}) {
        ImVec2 taken;
        // Half the width across and a tenth of the size down keeps the pointer inside the item for
        // all three sizes, with the button up.
        ui.pointer(20.0f + size * 0.5f, 20.0f + size * 0.1f, false);
        ui.frame([] {}); // the window must exist before the pointer can hover it
        ui.frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(20, 20));
            rendering::draw_scale_compared(shape, p, false, size);
            taken = ImGui::GetItemRectSize();
            EXPECT_TRUE(ImGui::IsItemHovered());
            EXPECT_FALSE(ImGui::IsAnyItemActive());
        });
        EXPECT_EQ(taken.x, size);
        // Sizes of 100 and above get 30 more points of height: 160 takes 160 x 190, while 56 and
        // 24 stay square.
        EXPECT_EQ(taken.y, size >= 100.0f ? size + 30.0f : size);
    }
}

} // namespace
