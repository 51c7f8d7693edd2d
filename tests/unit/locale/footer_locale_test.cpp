// The footer's drag values under a host's decimal-comma LC_NUMERIC: drawn and typed with a decimal point.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/footer.hpp"
#include "editor_theme.hpp"
#include "harmel_test/comma_locale.hpp"
#include "imgui_harness.hpp"

namespace {

using namespace harmel;
using editor::ParameterRequest;
using Kind = editor::ParameterRequest::Kind;

// Made once for the whole program (it may compile a locale); restored at exit.
const harmel_test::CommaDecimalLocale& comma_locale() {
    static const harmel_test::CommaDecimalLocale locale;
    return locale;
}

// ROW_Y 338 is the middle of the footer rectangle's height, 326 to 350. REFERENCE_X is a point
// inside the reference field on that row.
constexpr float REFERENCE_X = 3 + 16 + 40, ROW_Y = 338;
constexpr int ENTER = 13;

// Draws only the footer in a fixed 420-wide rectangle. It keeps the last frame's logged text and
// adds the footer's parameter requests from every frame, so a gesture that spans frames is seen
// whole.
struct FooterRig {
    test::ImGuiHarness ui;
    editor_theme::Palette palette = editor_theme::palette(true);
    editor_model::FrameParameters parameters;
    std::vector<ParameterRequest> requests;
    std::string drawn; // every text the last frame rendered through ImGui's text log

    // The texts of one frame with the pointer away: a tooltip's window would end the log early.
    const std::string& look() {
        // (210, 100) lies above the footer rectangle, so no footer item is hovered.
        ui.pointer(210, 100, false);
        ui.frame(fn());
        return drawn;
    }
    std::function<void()> fn() {
        return [this] {
            ImGui::LogToBuffer();
            const editor::FooterFrame frame{velto_ui::layout::Rect{ImVec2(0, 326), ImVec2(420, 350)}, &palette,
                                            &ui.fonts(), parameters, editor_model::StatusPair{1, 2}};
            const auto out = editor::draw_footer(frame);
            // The log buffer is copied before LogFinish ends logging, so `drawn` holds only this
            // frame's footer text.
            drawn = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
            // Requests are appended and never cleared, so edits() sees everything since the rig
            // was made.
            requests.insert(requests.end(), out.parameters.begin(), out.parameters.end());
        };
    }
    void type(const char* text) {
        ui.io().AddInputCharactersUTF8(text);
        ui.frame(fn());
    }
    void press_enter() {
        // The key is held for one frame and released in the next, so ImGui sees both a press and a
        // release.
        ui.io().KeysDown[ENTER] = true;
        ui.frame(fn());
        ui.io().KeysDown[ENTER] = false;
        ui.frame(fn());
    }
    // Returns only the Edit values, in the order they arrived; Begin and any other kinds are
    // skipped.
    std::vector<double> edits() const {
        std::vector<double> values;
        for (const auto& r : requests)
            if (r.kind == Kind::Edit) values.push_back(r.value);
        return values;
    }
};

TEST(FooterUnderCommaLocale, ValuesAreDrawnWithADecimalPoint) {
    const harmel_test::CommaDecimalLocale& comma = comma_locale();
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
    FooterRig rig;
    rig.parameters.reference_hz = 452.345;
    rig.parameters.transpose = -3;
    rig.look();
    // 452.345 drawn with two decimals rounds to 452.35; the transpose is drawn in whole semitones.
    EXPECT_NE(rig.drawn.find("452.35 Hz"), std::string::npos) << rig.drawn;
    EXPECT_NE(rig.drawn.find("-3 st"), std::string::npos) << rig.drawn;
    // No comma anywhere shows that the host's LC_NUMERIC did not reach the footer's formatting.
    EXPECT_EQ(rig.drawn.find(','), std::string::npos) << rig.drawn;
}

TEST(FooterUnderCommaLocale, TypedReferenceIsReadWithItsDecimals) {
    const harmel_test::CommaDecimalLocale& comma = comma_locale();
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
    // A point, a comma and a trailing unit must each read as 452.5.
    for (const char* typed : {"452.5", "452,5", "452.5 Hz"}) {
        FooterRig rig;
        rig.ui.click(REFERENCE_X, ROW_Y, rig.fn());
        rig.ui.click(REFERENCE_X, ROW_Y, rig.fn()); // the second click of a double-click opens the text field
        rig.type(typed);
        rig.press_enter();
        ASSERT_FALSE(rig.edits().empty()) << typed;
        // Exact equality holds because typed text is parsed, not stepped by a drag.
        EXPECT_EQ(rig.edits().back(), 452.5) << typed;
        // The first request of the typed edit is its Begin, ahead of any Edit.
        EXPECT_EQ(rig.requests.front().kind, Kind::Begin);
        // The host's echo is drawn back with a decimal point.
        rig.parameters.reference_hz = rig.edits().back();
        EXPECT_NE(rig.look().find("452.50 Hz"), std::string::npos) << rig.drawn;
    }
}

TEST(FooterUnderCommaLocale, TypedValuesAreClampedAndNonsenseIgnored) {
    const harmel_test::CommaDecimalLocale& comma = comma_locale();
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
    struct Case {
        const char* typed;
        std::vector<double> edits;
    };
    // 999 is clamped to 480 and 1 is clamped to 400; "abc" yields no Edit at all.
    const Case cases[] = {{"999", {480.0}}, {"1", {400.0}}, {"abc", {}}};
    for (const Case& c : cases) {
        FooterRig rig;
        rig.ui.click(REFERENCE_X, ROW_Y, rig.fn());
        rig.ui.click(REFERENCE_X, ROW_Y, rig.fn());
        rig.type(c.typed);
        rig.press_enter();
        EXPECT_EQ(rig.edits(), c.edits) << c.typed;
    }
}

TEST(FooterUnderCommaLocale, DraggingTheReferenceKeepsHundredths) {
    const harmel_test::CommaDecimalLocale& comma = comma_locale();
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
    FooterRig rig;
    // The sequence is: hover, press, move one pixel per frame for five frames, then release at the
    // final spot.
    rig.ui.pointer(REFERENCE_X, ROW_Y, false);
    rig.ui.frame(rig.fn());
    rig.ui.pointer(REFERENCE_X, ROW_Y, true);
    rig.ui.frame(rig.fn());
    for (float dx = 1; dx <= 5; dx += 1) {
        rig.ui.pointer(REFERENCE_X + dx, ROW_Y, true);
        rig.ui.frame(rig.fn());
    }
    rig.ui.pointer(REFERENCE_X + 5, ROW_Y, false);
    rig.ui.frame(rig.fn());
    const auto edits = rig.edits();
    ASSERT_FALSE(edits.empty());
    // A few pixels at 0.05 Hz per pixel: fractions of a hertz in steps of 0.05, not whole hertz.
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // A value times 20 being whole means the value is a multiple of 0.05.
        EXPECT_NEAR(edits[i] * 20, std::round(edits[i] * 20), 1e-6) << edits[i];
        if (i > 0) {
            EXPECT_GT(edits[i], edits[i - 1]);
        }
    }
    // Five pixels at 0.05 Hz per pixel is 0.25 Hz, so the result stays between 440 and 441.
    EXPECT_GT(edits.back(), 440.0);
    EXPECT_LT(edits.back(), 441.0);
}

} // namespace
