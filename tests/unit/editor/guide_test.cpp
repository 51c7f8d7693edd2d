// The guide dialog and the playing-ideas popup inside the editor, frame by frame without a GPU.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <imgui_internal.h>

#include "editor/editor.hpp"
#include "editor/guide_texts.hpp"
#include "editor/guide_view.hpp"
#include "editor/markdown.hpp"
#include "editor_frame_rig.hpp"
#include "library/listening.hpp"

namespace {

using namespace harmel;
using editor_model::OpenModal;

// Opens the editor on a preferences file in a scratch folder. Each frame can also draw the `extra`
// callback in a small window of its own. Helpers find the guide window and locate widgets by
// hovering over a grid.
class GuideRig : public test::EditorFrameRig {
protected:
    // The scratch folder is wiped and recreated before every test, so no preferences file from an
    // earlier run exists; later checks rely on the file still being absent to show that nothing
    // was saved.
    void SetUp() override {
        folder = test_folder("harmel-guide-test-");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        shared = harmel_core::Shared::create();
        open_editor(HostRef{}, folder / "preferences.json");
    }

    // The editor, then `extra` inside a window of its own (where the scale panel would call in).
    void draw() override {
        editor->ui();
        if (extra) {
            ImGui::SetNextWindowPos(stand_in_pos);
            ImGui::SetNextWindowSize(ImVec2(200, 60));
            ImGui::Begin("panel-stand-in", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            extra();
            ImGui::End();
        }
    }
    // 27 is the key code the harness maps to ImGuiKey_Escape in its key map.
    void press_escape() { press_key(27); }
    // FindWindowByName still returns a window after it has closed, so only an Active window
    // counts; tests treat a null result as "closed".
    static ImGuiWindow* guide_window() {
        ImGuiWindow* window = ImGui::FindWindowByName(editor::GUIDE_ID);
        return window != nullptr && window->Active ? window : nullptr;
    }
    // Where a widget of `window` with the id label is, found by hovering a grid over the window's top part.
    std::optional<ImVec2> locate(ImGuiWindow* window, const char* id_label, float depth) {
        // Hashes the label with the window's own id, which matches a widget submitted at the
        // window's top level under that label.
        return locate(window, window->GetID(id_label), depth);
    }
    // Probes start 2 points inside the top-left corner and move in steps of 10 across and 5 down,
    // running a full frame at each point; the first point whose HoveredId matches is returned. A
    // depth of 40 gives the rows at 2, 7, …, 37. Every probe advances the editor by one frame.
    std::optional<ImVec2> locate(ImGuiWindow* window, ImGuiID id, float depth) {
        const ImVec2 origin = window->Pos;
        for (float y = origin.y + 2; y < origin.y + depth; y += 5) {
            for (float x = origin.x + 2; x < origin.x + window->Size.x; x += 10) {
                ui.pointer(x, y, false);
                frame();
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }

    std::function<void()> extra;
    ImVec2 stand_in_pos{20, 60};
};

// The quick guide shows no browse button, and probing it leaves it open. The listening guide has
// the button, and clicking it sets open_modal to None.
TEST_F(GuideRig, OnlyTheListeningGuideOffersTheGuidedScalesAndPressingItCloses) {
    frame();
    editor->open_modal = OpenModal::QuickGuide;
    // The first frame above runs the editor before the request; two frames after it give the guide
    // an active window with its size.
    frame();
    frame();
    ASSERT_NE(guide_window(), nullptr);
    // The depth of 80 scans only the guide's top 80 points for the button.
    EXPECT_FALSE(locate(guide_window(), "Browse guided scales", 80).has_value());
    EXPECT_EQ(editor->open_modal, OpenModal::QuickGuide);

    editor->open_modal = OpenModal::ListeningGuide;
    frame();
    frame();
    ASSERT_NE(guide_window(), nullptr);
    const auto browse = locate(guide_window(), "Browse guided scales", 80);
    ASSERT_TRUE(browse.has_value());
    click(browse->x, browse->y);
    EXPECT_EQ(editor->open_modal, OpenModal::None);
    // The window stays Active until a frame is run without it, so the closed state is checked
    // after one more frame.
    frame();
    EXPECT_EQ(guide_window(), nullptr);
}

// Each closer is tried on both guides: the close button, Escape, and a click near the bottom-left
// corner of the 420 by 350 display.
TEST_F(GuideRig, ClosesWithItsButtonEscapeOrAClickOutside) {
    frame();
    const std::function<void()> closers[] = {
        [&] {
            const auto close = locate(guide_window(), "close-guide", 40);
            // A fatal assertion inside the lambda returns only from the lambda, so a missing
            // button also makes the expectations that follow it fail.
            ASSERT_TRUE(close.has_value());
            click(close->x, close->y);
        },
        [&] { press_escape(); },
        [&] { click(2, 348); },
    };
    for (const OpenModal kind : {OpenModal::ListeningGuide, OpenModal::QuickGuide}) {
        for (const auto& close : closers) {
            editor->open_modal = kind;
            frame();
            frame(); // an auto-sized window has its size from its second frame on
            ASSERT_NE(guide_window(), nullptr);
            close();
            EXPECT_EQ(editor->open_modal, OpenModal::None);
            frame();
            EXPECT_EQ(guide_window(), nullptr);
            // Closing must not leave a toolkit popup open behind the guide.
            EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
        }
    }
}

// After three frames the guide lies wholly inside the 420 by 350 display, and its content child
// has the width guide_width gives for 420.
TEST_F(GuideRig, FitsTheWindowAndScrollsItsText) {
    frame();
    editor->open_modal = OpenModal::ListeningGuide;
    for (int i = 0; i < 3; ++i)
        frame();
    ImGuiWindow* window = guide_window();
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->Pos.y, 0.0f);
    EXPECT_LE(window->Pos.y + window->Size.y, 350.0f);
    EXPECT_GE(window->Pos.x, 0.0f);
    EXPECT_LE(window->Pos.x + window->Size.x, 420.0f);
    ImGuiWindow* content = nullptr;
    // A child window's name includes its parent's, so the content area is matched by a substring
    // of the name.
    for (ImGuiWindow* child : window->DC.ChildWindows) {
        if (std::string(child->Name).find(editor::GUIDE_CONTENT_ID) != std::string::npos) content = child;
    }
    ASSERT_NE(content, nullptr);
    EXPECT_FLOAT_EQ(content->Size.x, editor::guide_width(420.0f));
    EXPECT_LE(content->Size.y, editor::GUIDE_MAX_CONTENT_HEIGHT);
    // ScrollMax above the visible height means the text runs past the area and must be scrolled.
    EXPECT_GT(content->ScrollMax.y, content->Size.y); // the whole course is several screens long
}

// draw_guide is drawn straight into the harness root with no editor dialog, so every window is
// searched for the content area.
TEST_F(GuideRig, AShortTextGetsAShortScrollArea) {
    const auto blocks = editor::markdown::parse("# Short\n\nOne line.");
    const auto body = [&] {
        editor::draw_guide(false, blocks, editor_theme::palette(true), editor->fonts());
    };
    for (int i = 0; i < 3; ++i)
        ui.frame(body);
    ImGuiWindow* content = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string(window->Name).find(editor::GUIDE_CONTENT_ID) != std::string::npos) content = window;
    }
    ASSERT_NE(content, nullptr);
    // A heading, a line of body text and two gaps of 6 points: well under the 320-point limit.
    EXPECT_GT(content->Size.y, 18.0f + 14.0f);
    EXPECT_LT(content->Size.y, 80.0f);
    // A ScrollMax of zero means the area shrank to its text instead of keeping the height limit.
    EXPECT_EQ(content->ScrollMax.y, 0.0f);
}

TEST_F(GuideRig, DialogWidthFollowsTheWindow) {
    // Pairs of window width and dialog width: 32 points come off the window (420 gives 388, 140
    // gives 108), the result is capped at 420 (452 and 840 both give 420), and a 100-point window
    // keeps the full 100.
    const std::pair<float, float> cases[] = {{420, 388}, {840, 420}, {452, 420}, {100, 100}, {140, 108}};
    for (const auto& [content, width] : cases)
        EXPECT_FLOAT_EQ(editor::guide_width(content), width) << content;
}

// The document holds a heading, a paragraph, a labelled link and a link with an empty label.
// Clicks go down x = 12 in steps of 3 points, and the expected list requires both links to report
// their targets in document order.
TEST_F(GuideRig, ClickingALinkReportsItsTarget) {
    const auto blocks = editor::markdown::parse(
        "# Title\n\nSome text.\n\n[Label](https://example.org/x)\n\n[](https://example.org/bare)");
    std::optional<std::string> clicked;
    const auto body = [&] {
        if (auto target = editor::draw_markdown(blocks, editor_theme::palette(true), editor->fonts()))
            clicked = target;
    };
    // Hover down the left edge until the pointer rests on a link, then click there.
    std::vector<std::string> targets;
    for (float y = 2; y < 200; y += 3) {
        // Cleared before each click, so a click that lands on no link is not credited with the
        // previous target.
        clicked.reset();
        ui.click(12, y, body);
        // Several neighbouring rows hit the same link, so a target is recorded only when it
        // differs from the last one recorded.
        if (clicked && (targets.empty() || targets.back() != *clicked)) targets.push_back(*clicked);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"https://example.org/x", "https://example.org/bare"}));
}

// Covers both guide texts and the hint of every factory listening entry, in the body font and the
// heading font.
TEST_F(GuideRig, EveryCharacterOfTheGuidesAndHintsHasAGlyph) {
    std::vector<std::string_view> texts = {editor::listening_guide_text(), editor::quick_guide_text()};
    for (const auto& entry : *listening::FACTORY)
        texts.push_back(entry.listening_hint);
    for (const ImFont* font : {editor->fonts().get(velto_ui::typography::TextStyle::Body),
                               editor->fonts().get(velto_ui::typography::TextStyle::Heading)}) {
        for (const std::string_view text : texts) {
            const char* at = text.data();
            const char* const end = text.data() + text.size();
            while (at < end) {
                unsigned int c = 0;
                // ImTextCharFromUtf8 returns the number of bytes it consumed, so `at` always
                // advances by one whole character.
                at += ImTextCharFromUtf8(&c, at, end);
                if (c == '\n') continue;
                // FindGlyphNoFallback returns null instead of the fallback glyph, so a character
                // missing from the font fails here.
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << "U+" << std::hex << c << " in: " << text.substr(0, 40);
            }
        }
    }
}

TEST_F(GuideRig, PlayingIdeasTogglesThePopupWithoutSavingAndNothingShowsWithoutAHint) {
    std::string shown;
    extra = [&] { editor->playing_ideas(shown); };
    const auto popup = [] {
        ImGuiWindow* window = ImGui::FindWindowByName("playing-ideas");
        return window != nullptr && window->Active ? window : nullptr;
    };
    frame();
    ImGuiWindow* stand_in = ImGui::FindWindowByName("panel-stand-in");
    ASSERT_NE(stand_in, nullptr);
    EXPECT_FALSE(locate(stand_in, "Playing ideas", 40).has_value()); // empty hint: no button

    // The scale panel offers the button for the default scale (factory 12 EDO) below its information.
    extra = nullptr;
    frame();
    ImGuiWindow* root = ImGui::FindWindowByName("harmel-root");
    ASSERT_NE(root, nullptr);
    // Rebuilds the id the toolkit gives "Playing ideas" when it is pushed inside "scale-panel" in
    // the root window; locate then scans the root's whole height.
    const ImGuiID id = ImHashStr("Playing ideas", 0, root->GetID("scale-panel"));
    const auto button = locate(root, id, root->Size.y);
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(popup(), nullptr);
    click(button->x, button->y);
    // A click turns the preference flag on and shows a 240-point-wide popup below the button, but
    // the unchanged file check shows the change stays in memory.
    EXPECT_TRUE(editor->preferences.view.listening_ideas);
    ASSERT_NE(popup(), nullptr);
    EXPECT_FLOAT_EQ(popup()->Size.x, 240.0f);
    EXPECT_GT(popup()->Pos.y, button->y); // below the button
    const float popup_x = popup()->Pos.x;
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.json"));
    // Open, it is not a toolkit popup: the Escape and undo shortcuts stay available.
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);

    // A click elsewhere leaves it open; the button closes it.
    click(popup_x - 30.0f, 320.0f);
    // The popup is not closed by the click 30 points left of its edge.
    EXPECT_NE(popup(), nullptr);
    click(button->x, button->y);
    EXPECT_FALSE(editor->preferences.view.listening_ideas);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.json"));

    // The open state is the preference, so it comes back with the editor after a save.
    editor->preferences.view.listening_ideas = true;
    // Only this explicit save writes the file; the new editor below reads the same path.
    editor->save_preferences();
    editor = std::make_unique<editor::Editor>(harmel_core::Shared::create(), HostRef{},
                                              editor::Editor::Options{folder / "preferences.json", false});
    editor->setup(ui.context());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The atlas is built after setup, as in the harness constructor, because the toolkit requires
    // a built font atlas before NewFrame.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    frame();
    // The popup is open on the first frame from the loaded preference alone.
    EXPECT_NE(popup(), nullptr);
}

} // namespace

namespace {

TEST_F(GuideRig, PlayingIdeasOpenAboveAButtonNearTheWindowsBottom) {
    // Setting the preference directly opens the popup without clicking the button.
    editor->preferences.view.listening_ideas = true;
    extra = [&] {
        // Sixty extra characters make the hint several lines long, so the popup's height matters
        // for where it fits.
        editor->playing_ideas("Explore repeating shapes beyond the octave. " + std::string(60, 'x'));
    };
    for (const float y : {60.0f, 290.0f}) {
        stand_in_pos = ImVec2(20, y);
        frame();
        frame();
        ImGuiWindow* popup = ImGui::FindWindowByName("playing-ideas");
        ASSERT_NE(popup, nullptr);
        EXPECT_GE(popup->Pos.y, 0.0f);
        EXPECT_LE(popup->Pos.y + popup->Size.y, 350.0f) << "button at " << y;
        const bool below = popup->Pos.y > y;
        EXPECT_EQ(below, y < 200.0f);
    }
}

} // namespace

namespace {

// Returns the first active window whose name contains `part`; a child's full name includes its
// parent's, so a part of the name is enough.
ImGuiWindow* active_window_named(const char* part) {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (window->Active && std::string(window->Name).find(part) != std::string::npos) return window;
    }
    return nullptr;
}

TEST_F(GuideRig, AboutMenuButtonsOpenTheirGuide) {
    const std::pair<const char*, OpenModal> buttons[] = {{"Listening guide", OpenModal::ListeningGuide},
                                                         {"Quick guide", OpenModal::QuickGuide}};
    frame();
    for (const auto& [label, modal] : buttons) {
        // The menu is opened again on each pass, and each guide is reached only through its own
        // button.
        click(30, 20); // the title opens the about menu
        ImGuiWindow* scroll = active_window_named("velto-about-scroll");
        ASSERT_NE(scroll, nullptr);
        const auto button = locate(scroll, label, scroll->Size.y);
        ASSERT_TRUE(button.has_value()) << label;
        click(button->x, button->y);
        EXPECT_EQ(editor->open_modal, modal) << label;
        frame();
        frame();
        ASSERT_NE(guide_window(), nullptr) << label;
        press_escape();
        EXPECT_EQ(editor->open_modal, OpenModal::None);
        frame();
    }
}

} // namespace
