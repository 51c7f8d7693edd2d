// The editor's number field under a decimal-comma LC_NUMERIC: typed with a point or a comma, and a typed
// value handed over once, when the typing ends, never on Escape.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/number_text.hpp"
#include "harmel_test/comma_locale.hpp"
#include "imgui_harness.hpp"

namespace {

using namespace harmel;

// The locale's activity is never checked here, so when no comma locale could be made these tests
// still run under "C".
const harmel_test::CommaDecimalLocale& comma_locale() {
    static const harmel_test::CommaDecimalLocale locale;
    return locale;
}

// TAB and KEYPAD_ENTER are bound to ImGui's keys in the rig's constructor; press() sets all four
// in KeysDown.
constexpr int TAB = 9, ENTER = 13, ESCAPE = 27, KEYPAD_ENTER = 335;
// Each field spans x 20 to 100, starting 40 points left of FIELD_X and 80 wide. ELSEWHERE_Y lies
// below both rows.
constexpr float FIELD_X = 60, CENTS_Y = 40, TIME_Y = 80, ELSEWHERE_Y = 200;

// Two fields as the scale editor and the Set view have them: cents with three decimals, a time in ms.
struct FieldRig {
    test::ImGuiHarness ui;
    double cents = 0.0;
    double time = 1000.0;
    std::vector<double> cents_commits, time_commits;
    int cents_drag_starts = 0;
    std::string drawn;

    FieldRig() {
        ui.io().KeyMap[ImGuiKey_Tab] = TAB;
        ui.io().KeyMap[ImGuiKey_KeyPadEnter] = KEYPAD_ENTER;
    }
    std::function<void()> fn() {
        return [this] {
            ImGui::LogToBuffer();
            // The cents field is unbounded, shows three decimals and moves 0.1 per pixel. The time
            // field is held to 0..10000, shows " ms" and moves 10 per pixel.
            field("##cents", CENTS_Y, cents, -HUGE_VAL, HUGE_VAL, {3, ""}, cents_commits, 0.1f);
            field("##time", TIME_Y, time, 0.0, 10000.0, {0, " ms"}, time_commits, 10.0f);
            drawn = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
        };
    }
    void field(const char* label, float y, double& value, double min, double max, editor::NumberStyle style,
               std::vector<double>& commits, float speed) {
        ImGui::SetCursorScreenPos(ImVec2(FIELD_X - 40, y - 10));
        ImGui::SetNextItemWidth(80);
        // The edit works on a copy, so `value` changes only when the edit reports a change, the
        // way an owner would take it.
        double shown = value;
        const editor::NumberEdit edit = editor::drag_number(label, shown, speed, min, max, style);
        // Only the cents field's drag starts are counted, and the tests check that count against
        // one.
        if (edit.began && &value == &cents) ++cents_drag_starts;
        if (edit.changed) {
            // As the editor does: the owner takes the value, and a typed one is the only change of its edit.
            if (edit.typed) EXPECT_EQ(commits.size(), 0u) << "a typed value arrives once";
            commits.push_back(shown);
            value = shown;
        }
    }
    void frame() { ui.frame(fn()); }
    void open_typing(float y) {
        ui.click(FIELD_X, y, fn());
        ui.click(FIELD_X, y, fn()); // the second click of a double-click opens the text field
        // The pointer leaves both fields so later frames are not hovering them.
        ui.pointer(FIELD_X + 100, ELSEWHERE_Y, false);
    }
    void type(const char* text) {
        ui.io().AddInputCharactersUTF8(text);
        frame();
    }
    // The extra frame after the release lets a commit or a focus move caused by the key show up in
    // `drawn` and the commit lists.
    void press(int key) {
        ui.io().KeysDown[key] = true;
        frame();
        ui.io().KeysDown[key] = false;
        frame();
        frame();
    }
};

enum class Ending { Return, KeypadEnter, Escape, Tab, ClickElsewhere };

void end_typing(FieldRig& rig, Ending ending) {
    switch (ending) {
    case Ending::Return: rig.press(ENTER); break;
    case Ending::KeypadEnter: rig.press(KEYPAD_ENTER); break;
    case Ending::Escape: rig.press(ESCAPE); break;
    case Ending::Tab: rig.press(TAB); break;
    // x 260 is right of both fields, so the click takes focus away and ends the typing.
    case Ending::ClickElsewhere: rig.ui.click(FIELD_X + 200, ELSEWHERE_Y, rig.fn()); break;
    }
}

TEST(NumberFieldUnderCommaLocale, TypedValueArrivesOnceWhenTypingEndsAndNeverOnEscape) {
    comma_locale();
    struct Case {
        const char* name;
        const char* typed;
        Ending ending;
        std::vector<double> commits;
    };
    // Escape and the non-number "3.5x" commit nothing. A point or a comma commits the same value.
    const Case cases[] = {
        {"Return, point", "3.5", Ending::Return, {3.5}},
        {"Return, comma", "3,5", Ending::Return, {3.5}},
        {"keypad Enter", "-12,25", Ending::KeypadEnter, {-12.25}},
        {"Escape", "3.5", Ending::Escape, {}},
        {"Tab", "3.5", Ending::Tab, {3.5}},
        {"click elsewhere", "701.955", Ending::ClickElsewhere, {701.955}},
        {"not a number", "3.5x", Ending::Return, {}},
    };
    for (const Case& c : cases) {
        FieldRig rig;
        rig.open_typing(CENTS_Y);
        // The double-click must have turned the cents field into a text input.
        ASSERT_TRUE(ImGui::TempInputIsActive(ImGui::GetCurrentContext()->ActiveId)) << c.name;
        rig.type(c.typed);
        rig.frame();
        EXPECT_TRUE(rig.cents_commits.empty()) << c.name << ": nothing arrives while typing";
        end_typing(rig, c.ending);
        EXPECT_EQ(rig.cents_commits, c.commits) << c.name;
        EXPECT_TRUE(rig.time_commits.empty()) << c.name;
        EXPECT_EQ(rig.cents_drag_starts, 1) << c.name << ": only the first click of the double-click is a drag";
        // Nothing arrives later either, and the field shows what it holds with a decimal point.
        rig.ui.pointer(FIELD_X + 200, ELSEWHERE_Y, false);
        rig.frame();
        EXPECT_EQ(rig.cents_commits, c.commits) << c.name;
        // With no commit the field still shows its initial 0 with three decimals; otherwise it
        // shows the committed value as formatted.
        EXPECT_NE(rig.drawn.find(c.commits.empty() ? "0.000" : editor::format_number(c.commits[0], 3)),
                  std::string::npos)
            << c.name << ": " << rig.drawn;
        EXPECT_EQ(rig.drawn.find(','), std::string::npos) << c.name << ": " << rig.drawn;
    }
}

TEST(NumberFieldUnderCommaLocale, TabMovesOnAndOpensTheNextFieldForTyping) {
    comma_locale();
    FieldRig rig;
    rig.open_typing(CENTS_Y);
    rig.type("3,5");
    // Tab commits the cents value and opens the time field for typing; the time value waits for
    // Enter.
    rig.press(TAB);
    rig.type("500");
    EXPECT_TRUE(rig.time_commits.empty());
    rig.press(ENTER);
    EXPECT_EQ(rig.cents_commits, std::vector<double>{3.5});
    EXPECT_EQ(rig.time_commits, std::vector<double>{500.0});
}

TEST(NumberFieldUnderCommaLocale, TimeFieldTakesItsUnitAndClamps) {
    comma_locale();
    const std::pair<const char*, double> cases[] = {
        {"250.4", 250.4}, {"250,4 ms", 250.4}, {"2500ms", 2500.0}, {"99999", 10000.0}, {"-5", 0.0}};
    for (const auto& [typed, expected] : cases) {
        FieldRig rig;
        rig.open_typing(TIME_Y);
        rig.type(typed);
        rig.press(ENTER);
        EXPECT_EQ(rig.time_commits, std::vector<double>{expected}) << typed;
        EXPECT_TRUE(rig.cents_commits.empty()) << typed;
    }
}

TEST(NumberFieldUnderCommaLocale, DraggingChangesInShownStepsWithADecimalPoint) {
    comma_locale();
    FieldRig rig;
    rig.ui.pointer(FIELD_X, CENTS_Y, false);
    rig.frame();
    rig.ui.pointer(FIELD_X, CENTS_Y, true);
    rig.frame();
    // Seven pixels at 0.1 cent per pixel is 0.7 cents, which explains the bounds checked below.
    for (float dx = 1; dx <= 7; ++dx) {
        rig.ui.pointer(FIELD_X + dx, CENTS_Y, true);
        rig.frame();
    }
    rig.ui.pointer(FIELD_X + 7, CENTS_Y, false);
    rig.frame();
    EXPECT_EQ(rig.cents_drag_starts, 1);
    ASSERT_FALSE(rig.cents_commits.empty());
    // 0.1 cent per point, each step as shown with three decimals.
    for (double v : rig.cents_commits) EXPECT_EQ(editor::parse_number(editor::format_number(v, 3)), v);
    EXPECT_GT(rig.cents_commits.back(), 0.0);
    EXPECT_LT(rig.cents_commits.back(), 1.0);
    EXPECT_NE(rig.drawn.find(editor::format_number(rig.cents, 3)), std::string::npos) << rig.drawn;
    EXPECT_EQ(rig.drawn.find(','), std::string::npos) << rig.drawn;
}

} // namespace
