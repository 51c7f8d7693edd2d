// What the editor draws must fit where it is drawn: the playing-ideas box, the scale description, the
// connection details and the window itself on the screen. Whole editor frames without a GPU.
#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/connection_details.hpp"
#include "editor/scale_panel_parts.hpp"
#include "editor/text_fit.hpp"
#include "editor_frame_rig.hpp"
#include "velto_ui/scale.hpp"

namespace {

using namespace harmel;
using velto_ui::scale::ScreenRoom;

ImGuiWindow* active_window(const char* part) {
    for (ImGuiWindow* window : GImGui->Windows)
        if (window->Active && std::string(window->Name).find(part) != std::string::npos) return window;
    return nullptr;
}

// The string ends with "must be cut.", which the description test expects to be missing once the
// text is cut.
const std::string LONG_DESCRIPTION =
    "A tuning built for this test, with a description far longer than the column beside the diagram can "
    "hold in three rows: it goes on about beating, drones and the colour of thirds until it must be cut.";

// SetUp does not create an editor, so each test calls open before its first frame, choosing the
// screen room the editor sees.
class LayoutRig : public test::EditorFrameRig {
protected:
    void SetUp() override {
        folder = test_folder("harmel-layout-fit-");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        shared = harmel_core::Shared::create();
    }
    void open(std::optional<ScreenRoom> room = std::nullopt) {
        editor::Editor::Options options{folder / "preferences.json", false};
        // The room is captured by value, so the callback returns the same room for as long as the
        // editor lives; no room at all lets the scale reach 2.0.
        options.screen_room = [room] { return room; };
        editor = std::make_unique<editor::Editor>(shared, HostRef{}, options);
        setup_editor();
    }
};

// The 12 EDO entry is selected, revealed and auditioned with the browser and the ideas box open,
// so the box is drawn beside the library list.
TEST_F(LayoutRig, PlayingIdeasBoxStaysInTheDetailsColumnInsideTheWindowWithRoomForItsText) {
    open();
    const std::string id = "factory:12edo";
    const auto scale = editor->library->load_prepared(id);
    ASSERT_TRUE(scale.has_value());
    editor->preferences.view.browser_open = true;
    editor->preferences.view.listening_ideas = true;
    editor->view_target = editor_model::LibraryEntryTarget{id};
    editor->library_selection = id;
    editor->reveal_request = id;
    editor->audition = *scale;
    frame();
    frame();
    ImGuiWindow* box = active_window("playing-ideas");
    ImGuiWindow* list = active_window("library-list");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(list, nullptr);
    // Inside the window, right of the library list (whose row on show holds the Add or Load button).
    EXPECT_GE(box->Pos.x, list->Pos.x + list->Size.x);
    EXPECT_GE(box->Pos.y, 0.0f);
    EXPECT_LE(box->Pos.x + box->Size.x, 420.0f);
    EXPECT_LE(box->Pos.y + box->Size.y, 350.0f);
    // Padding on every side and the whole text inside: nothing to scroll, nothing cut at the bottom.
    EXPECT_GE(box->WindowPadding.x, 6.0f);
    EXPECT_GE(box->WindowPadding.y, 6.0f);
    EXPECT_EQ(box->ScrollMax.y, 0.0f);
    // The text plus padding on both sides must fit the box's size, with half a point allowed for
    // rounding.
    EXPECT_LE(box->ContentSize.y + 2.0f * box->WindowPadding.y, box->Size.y + 0.5f);
    EXPECT_LE(box->ContentSize.x + 2.0f * box->WindowPadding.x, box->Size.x + 0.5f);

    // The row's button can still be pressed with the box open.
    const ImGuiID row = ImHashStr(id.c_str(), 0, list->ID);
    const std::set<ImGuiID> buttons{ImHashStr("Add", 0, row), ImHashStr("Load", 0, row)};
    bool reached = false;
    // The probe covers the list's rightmost 60 points row by row and stops at the first hover over
    // the row's button.
    for (float y = list->Pos.y + 1; y < list->Pos.y + list->Size.y && !reached; y += 4) {
        for (float x = list->Pos.x + list->Size.x - 60; x < list->Pos.x + list->Size.x && !reached; x += 6) {
            ui.pointer(x, y, false);
            frame();
            reached = buttons.contains(GImGui->HoveredId);
        }
    }
    EXPECT_TRUE(reached);
}

TEST_F(LayoutRig, PlayingIdeasBoxPlacementKeepsInsideTheWindow) {
    // The callback returns a 90-point height for any width, so only the position varies between
    // cases.
    const auto height = [](float) { return 90.0f; };
    const ImVec2 display(420, 350);
    struct Case {
        const char* label;
        ImVec2 button_min, button_max;
        float left_limit;
    };
    const Case cases[] = {
        {"high in the panel: below", {190, 100}, {290, 120}, 0},
        {"low in the panel: above", {190, 300}, {290, 320}, 0},
        {"right column", {290, 200}, {380, 220}, 280},
        {"no room either side", {20, 130}, {120, 150}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const editor::IdeasBox box =
            editor::place_ideas_box(c.button_min, c.button_max, display, c.left_limit, height);
        EXPECT_GE(box.min.x, std::max(c.left_limit, 0.0f));
        EXPECT_GE(box.min.y, 0.0f);
        EXPECT_LE(box.max.x, display.x);
        EXPECT_LE(box.max.y, display.y);
        EXPECT_LE(box.max.x - box.min.x, 240.0f);
        EXPECT_GE(box.max.y - box.min.y, 90.0f);
        // True when the box's vertical span overlaps the button's, which would hide the button
        // behind the box.
        const bool covers_button = box.min.y < c.button_max.y && box.max.y > c.button_min.y;
        EXPECT_FALSE(covers_button);
    }
    // A box taller than the window is cut to it and stays inside.
    const auto tall =
        editor::place_ideas_box({190, 100}, {290, 120}, display, 0, [](float) { return 900.0f; });
    EXPECT_GE(tall.min.y, 0.0f);
    EXPECT_LE(tall.max.y, display.y);
}

TEST_F(LayoutRig, DescriptionKeepsToItsColumnEndsWithAnEllipsisAndShowsWholeInItsTooltip) {
    open();
    const editor_theme::Palette palette = editor_theme::palette(true);
    const editor::PanelStyle style{palette, editor->fonts()};
    constexpr float WIDTH = 218.0f; // the info column at the base size
    const ImVec2 at(190, 120);
    struct Shown {
        std::string text; // the rendered text
        ImVec2 min, max;  // the item
        bool tooltip = false;
    };
    // One frame of the description alone at `at`, with the pointer where the test put it.
    const auto draw_alone = [&](const std::string& description) {
        Shown shown;
        ImGui::SetCurrentContext(&ui.context());
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420, 350));
        ImGui::Begin("description-probe", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetCursorScreenPos(at);
        // Logging records the text as drawn, so the probe reads the cut string instead of the
        // input.
        ImGui::LogToBuffer();
        editor::draw_description(style, description, WIDTH);
        shown.text = GImGui->LogBuffer.c_str(); // before a tooltip's window ends the log
        // Finished only if still enabled, since a tooltip's window may already have ended the log.
        if (GImGui->LogEnabled) ImGui::LogFinish();
        shown.min = ImGui::GetItemRectMin();
        shown.max = ImGui::GetItemRectMax();
        ImGui::End();
        for (ImGuiWindow* window : GImGui->Windows)
            shown.tooltip =
                shown.tooltip || (window->Active && (window->Flags & ImGuiWindowFlags_Tooltip) != 0);
        ImGui::EndFrame();
        return shown;
    };

    ui.pointer(1, 1, false);
    Shown cut = draw_alone(LONG_DESCRIPTION);
    // The bytes E2 80 A6 are the UTF-8 form of the ellipsis character.
    EXPECT_NE(cut.text.find("\xE2\x80\xA6"), std::string::npos) << cut.text;
    EXPECT_EQ(cut.text.find("must be cut."), std::string::npos) << cut.text;
    EXPECT_LE(cut.max.x, at.x + WIDTH);
    // 46 points is the height the fit test uses to hold three 14-point rows.
    EXPECT_LE(cut.max.y - cut.min.y, 46.0f);
    EXPECT_FALSE(cut.tooltip);
    // Over the text its tooltip shows it whole (the toolkit shows a tooltip from the second frame).
    ui.pointer((cut.min.x + cut.max.x) * 0.5f, (cut.min.y + cut.max.y) * 0.5f, false);
    // The first frame over the text starts the hover; only the second frame shows the tooltip.
    draw_alone(LONG_DESCRIPTION);
    EXPECT_TRUE(draw_alone(LONG_DESCRIPTION).tooltip);

    // A text that fits is shown as it is, with no tooltip.
    const Shown whole = draw_alone("Two short lines of a description.");
    EXPECT_EQ(whole.text.find("\xE2\x80\xA6"), std::string::npos);
    // Two frames again, so the missing tooltip is not put down to the hover delay.
    draw_alone("Two short lines of a description.");
    EXPECT_FALSE(draw_alone("Two short lines of a description.").tooltip);
}

// Each case runs fit_block at 14 points with a 218-point width. The result is split at its line
// breaks to count rows and check that each one fits the width.
TEST_F(LayoutRig, FittedBlocksKeepWholeRowsWithinTheirWidth) {
    open();
    ImFont* font = editor::font_for_size(editor->fonts(), 14.0f);
    ASSERT_NE(font, nullptr);
    struct Case {
        std::string text;
        float height;
        std::size_t rows;
        bool cut;
    };
    const Case cases[] = {
        {"Short.", 46, 1, false},
        {LONG_DESCRIPTION, 46, 3, true},
        {LONG_DESCRIPTION, 14, 1, true},
        {LONG_DESCRIPTION, 400, 0, false}, // room for all of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const editor::FittedBlock block = editor::fit_block(*font, 14.0f, c.text, 218.0f, c.height);
        EXPECT_EQ(block.cut, c.cut);
        std::size_t rows = 0;
        std::size_t start = 0;
        // The condition includes the end, so a last row with no trailing newline is still counted:
        // "Short." gives end 6, one row, then start 7 ends the loop.
        while (start <= block.text.size()) {
            const std::size_t end = std::min(block.text.find('\n', start), block.text.size());
            const std::string row = block.text.substr(start, end - start);
            EXPECT_LE(font->CalcTextSizeA(14.0f, FLT_MAX, 0.0f, row.c_str()).x, 218.0f) << row;
            ++rows;
            start = end + 1;
        }
        if (c.rows != 0) {
            EXPECT_EQ(rows, c.rows);
        }
        // Rows times 14 must fit the given height; a height under 14 still allows one row.
        EXPECT_LE(static_cast<float>(rows) * 14.0f, std::max(c.height, 14.0f));
        EXPECT_EQ(block.text.ends_with("\xE2\x80\xA6"), c.cut);
    }
}

// For both codes, with and without reset, the measured height is compared with the height of the
// close icon, each wrapped text, the spacing after each and one frame height.
TEST_F(LayoutRig, ConnectionDetailsAreAsTallAsWhatTheySay) {
    open();
    frame();
    const editor_theme::Palette palette = editor_theme::palette(true);
    for (const bool reset : {true, false}) {
        for (const std::uint8_t code : {std::uint8_t{2}, std::uint8_t{1}}) {
            SCOPED_TRACE(std::to_string(code) + (reset ? " with reset" : ""));
            float content = 0;
            for (int i = 0; i < 3; ++i) { // auto-sizing settles over a few frames
                ImGui::SetCurrentContext(&ui.context());
                ImGui::NewFrame();
                ImGui::Begin("details-probe", nullptr,
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
                const float top = ImGui::GetCursorScreenPos().y;
                editor::draw_connection_details(code, reset, palette, editor->fonts());
                // Measured from the cursor's start to the bottom of the last item drawn.
                content = ImGui::GetItemRectMax().y - top;
                ImGui::End();
                ImGui::EndFrame();
            }
            // The parts and the spacing between them, nothing more.
            const ImGuiStyle& style = ImGui::GetStyle();
            const editor::ConnectionBody body = editor::connection_body(code, reset);
            float expected = editor::CONNECTION_CLOSE_ICON + style.ItemSpacing.y;
            for (const char* text : body.texts)
                expected += ImGui::CalcTextSize(text, nullptr, false, editor::CONNECTION_WIDTH).y +
                            style.ItemSpacing.y;
            expected += ImGui::GetFrameHeight();
            // A tolerance of one point allows for rounding.
            EXPECT_NEAR(content, expected, 1.0f);
        }
    }
}

TEST_F(LayoutRig, OnlyInterfaceScalesThatFitTheScreenAreOffered) {
    // The base size is 420 by 350, and with no room known the largest scale, 2.0, is used.
    EXPECT_EQ(velto_ui::scale::largest_fitting_scale(420, 350, std::nullopt), 2.0);
    // Height decides here: 2.0 needs 700 points, so 699 drops to 1.75, and 560 holds 1.5 (525) but
    // not 1.75 (612.5). 0.5 is returned even for a 100-point screen.
    const std::pair<ScreenRoom, double> rooms[] = {
        {{1600, 1160}, 2.0}, {{1280, 700}, 2.0}, {{1280, 699}, 1.75}, {{1024, 560}, 1.5},
        {{420, 350}, 1.0},   {{419, 350}, 0.75}, {{100, 100}, 0.5},
    };
    for (const auto& [room, expected] : rooms) {
        EXPECT_EQ(velto_ui::scale::largest_fitting_scale(420, 350, room), expected)
            << room.width << " x " << room.height;
    }

    // A preference of 200 % on a screen with room for 150 %: the editor opens at 150 % and says so; the
    // preference stays for a larger screen.
    preferences::Preferences stored = preferences::Preferences::defaults();
    stored.view.scale = 2.0;
    // Saved before open so that the new editor reads the 200% preference.
    ASSERT_TRUE(stored.save_to(folder / "preferences.json").has_value());
    open(ScreenRoom{1024, 560});
    EXPECT_EQ(editor->zoom(), 1.5f);
    ASSERT_TRUE(editor->status_message.has_value());
    EXPECT_EQ(*editor->status_message, "Interface scale 200% does not fit this screen; showing 150%.");
    EXPECT_EQ(editor->status_message->kind, editor_model::StatusMessage::Kind::Notice);
    // Only the shown zoom drops; the stored scale stays 2.0.
    EXPECT_EQ(editor->preferences.view.scale, 2.0);

    // The about menu's scale buttons: the five that fit can be pressed, 175 % and 200 % cannot.
    frame();
    click(30, 20); // the title opens the about menu
    const auto menu_open = [] { return GImGui->OpenPopupStack.Size > 0; };
    ASSERT_TRUE(menu_open());
    ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    const ImVec2 origin = menu->Pos;
    const float width = menu->Size.x;
    std::set<ImGuiID> tried;
    std::set<double> chosen;
    // Scans the menu from 20 to 110 points below its top and clicks each newly hovered id once.
    // Scales that change are recorded, the zoom must never exceed 1.5, and the menu is reopened if
    // a click closed it.
    for (float y = origin.y + 20; y < origin.y + 110; y += 4) {
        for (float x = origin.x + 4; x < origin.x + width; x += 8) {
            ui.pointer(x, y, false);
            frame();
            const ImGuiID hovered = GImGui->HoveredId;
            if (hovered == 0 || tried.contains(hovered) || !menu_open()) continue;
            tried.insert(hovered);
            const double before = editor->preferences.view.scale;
            click(x, y);
            if (editor->preferences.view.scale != before) chosen.insert(editor->preferences.view.scale);
            EXPECT_LE(editor->zoom(), 1.5f);
            if (!menu_open()) click(30, 20);
        }
    }
    // Only the five scales up to 1.5 change the preference; the buttons for 1.75 and 2.0 do
    // nothing.
    EXPECT_EQ(chosen, (std::set<double>{0.5, 0.75, 1.0, 1.25, 1.5}));
}

} // namespace
