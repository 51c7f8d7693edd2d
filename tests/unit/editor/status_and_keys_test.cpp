// The whole editor frame by frame without a GPU: the status line with the colour of the message's kind,
// Escape in the library's category menu and list, and Return in the equal-division popup.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/scale_edit_model.hpp"
#include "editor/status_line.hpp"
#include "editor_frame_rig.hpp"

namespace {

using namespace harmel;
using editor_model::StatusMessage;

constexpr int KEY_ESCAPE = 27, KEY_ENTER = 13, KEY_UP = 101, KEY_DOWN = 102;

ImGuiWindow* active_window(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window != nullptr && window->Active ? window : nullptr;
}

bool draws_colour(const ImGuiWindow& window, ImU32 colour) {
    for (const ImDrawVert& vertex : window.DrawList->VtxBuffer)
        if (vertex.col == colour) return true;
    return false;
}

bool inside(const ImGuiWindow& window, ImVec2 min, ImVec2 max) {
    return window.Pos.x >= min.x && window.Pos.y >= min.y && window.Pos.x + window.Size.x <= max.x &&
           window.Pos.y + window.Size.y <= max.y;
}

class StatusAndKeys : public test::EditorFrameRig {
protected:
    void SetUp() override {
        folder = test_folder("harmel-status-keys-");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "scales");
        ImGuiIO& io = ui.io();
        io.KeyMap[ImGuiKey_UpArrow] = KEY_UP;
        io.KeyMap[ImGuiKey_DownArrow] = KEY_DOWN;
        shared = harmel_core::Shared::create();
        create_editor(HostRef{}, folder / "preferences.json");
        editor->preferences.folder = folder / "scales";
        setup_editor();
    }
    void TearDown() override {
        while (editor->job != nullptr && !editor->job->finished())
            std::this_thread::yield();
        EditorFrameRig::TearDown();
    }
    // Frames until the background job is collected.
    void settle() {
        for (int i = 0; i < 2000 && (editor->job != nullptr || !editor->commands.empty()); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(editor->job, nullptr);
    }
    // The first point of a grid over [min, max) where `found` holds after hovering it for a frame.
    std::optional<ImVec2> sweep(ImVec2 min, ImVec2 max, float step,
                                const std::function<bool(ImVec2)>& found) {
        for (float y = min.y; y < max.y; y += step) {
            for (float x = min.x; x < max.x; x += step) {
                ui.pointer(x, y, false);
                frame();
                if (found(ImVec2(x, y))) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    static bool popup_open() { return GImGui->OpenPopupStack.Size > 0; }
};

TEST_F(StatusAndKeys, StatusLineShowsTheLatestMessageInTheColourOfItsKindForAFewSeconds) {
    const editor_theme::Palette palette = editor_theme::palette(editor->preferences.view.dark);
    // A finished export reports success; a failed task reports an error, whatever their words.
    const std::pair<editor::TaskOutcome, ImU32> cases[] = {
        {editor::ExportedFiles{{"/music/failed attempt.scl"}}, palette.muted},
        {editor::TaskError{"Exported nothing: disk full"}, palette.error},
    };
    for (const auto& [outcome, colour] : cases) {
        editor->worker.run = [outcome](const std::filesystem::path&, const editor::Command& command,
                                       std::shared_ptr<const library::Library> library,
                                       editor::ChooserControl&) {
            return editor::TaskResult{std::move(library), command, outcome};
        };
        editor->enqueue(editor::RescanCommand{});
        ASSERT_NO_FATAL_FAILURE(settle());
        ASSERT_TRUE(editor->status_message.has_value());
        frame();
        ImGuiWindow* line = active_window(editor::STATUS_LINE_ID);
        ASSERT_NE(line, nullptr) << *editor->status_message;
        EXPECT_TRUE(draws_colour(*line, colour)) << *editor->status_message;
        EXPECT_FALSE(draws_colour(*line, colour == palette.error ? palette.muted : palette.error))
            << *editor->status_message;
        // Above the footer, inside the window.
        EXPECT_TRUE(inside(*line, ImVec2(0, 46), ImVec2(420, 350 - editor::FOOTER_HEIGHT)));
    }
    EXPECT_EQ(editor->status_message->kind, StatusMessage::Kind::Error);

    // Seconds later the line has gone; the about menu keeps the message.
    editor->status_message->shown_at -= editor::STATUS_LINE_TIME;
    frame();
    EXPECT_EQ(active_window(editor::STATUS_LINE_ID), nullptr);
    EXPECT_TRUE(editor->status_message.has_value());

    // A click on the line takes it away at once.
    editor->status_message = StatusMessage::notice("Exported to /music/a.scl");
    frame();
    ImGuiWindow* line = active_window(editor::STATUS_LINE_ID);
    ASSERT_NE(line, nullptr);
    click(line->Pos.x + 40, line->Pos.y + line->Size.y * 0.5f);
    frame();
    EXPECT_EQ(active_window(editor::STATUS_LINE_ID), nullptr);

    // Over the scale editor the line leaves Apply, Cancel and the audition toggle free to press.
    editor->draft = editor::open_scale_edit(harmel_core::default_scale(), 0, false);
    editor->status_message = StatusMessage("Library task failed. Rescan to retry.");
    frame();
    ASSERT_NE(active_window(editor::STATUS_LINE_ID), nullptr);
    click(30, 308); // Apply
    EXPECT_FALSE(editor->draft.has_value());
}

TEST_F(StatusAndKeys, EscapeClosesTheCategoryMenuFirstThenTheLibrary) {
    editor->preferences.view.browser_open = true;
    frame();
    // The funnel opens the category menu.
    std::optional<ImVec2> opened;
    for (float y = 100; y < 130 && !opened; y += 4) {
        click(16, y);
        if (popup_open()) opened = ImVec2(16, y);
    }
    ASSERT_TRUE(opened.has_value());
    ui.pointer(200, 20, false); // away from the menu
    press_key(KEY_ESCAPE);
    EXPECT_FALSE(popup_open());
    EXPECT_TRUE(editor->preferences.view.browser_open);
    press_key(KEY_ESCAPE);
    EXPECT_FALSE(editor->preferences.view.browser_open);
}

TEST_F(StatusAndKeys, EscapeClosesTheLibraryWhenItsListHasTheKeyboardAfterASearch) {
    editor->preferences.view.browser_open = true;
    editor->search_focus = true;
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_TRUE(ui.io().WantTextInput);
    // Escape in the field only ends the typing.
    ui.io().AddInputCharactersUTF8("edo");
    frame();
    press_key(KEY_ESCAPE);
    EXPECT_TRUE(editor->preferences.view.browser_open);

    editor->search_focus = true;
    frame();
    frame();
    ui.io().AddInputCharactersUTF8("edo");
    frame();
    ASSERT_EQ(editor->search_text, "edo");
    press_key(KEY_DOWN); // the list takes the keyboard from the field
    frame();
    ASSERT_FALSE(ui.io().WantTextInput);
    ASSERT_TRUE(editor->library_selection.has_value());
    // The window keeps the keyboard focus for the list's keys, so that Escape reaches the editor.
    EXPECT_TRUE(editor->wants_keyboard());
    EXPECT_TRUE(editor->captures_key(0x1B));
    EXPECT_FALSE(editor->captures_key(' ')); // the host's transport key
    press_key(KEY_ESCAPE);
    EXPECT_FALSE(editor->preferences.view.browser_open);
    frame();
    EXPECT_FALSE(editor->wants_keyboard());
}

TEST_F(StatusAndKeys, EqualScalePopupSitsAboveItsRowAndReturnInTheCountReplaces) {
    editor->draft = editor::open_scale_edit(harmel_core::default_scale(), 0, false);
    frame();
    // The mapping row is the lowest row of controls above Apply and Cancel, apart from the strip of keys
    // under it: every control the pointer finds there before the popup opens.
    std::vector<ImVec2> hovered;
    sweep(ImVec2(14, 120), ImVec2(408, 300), 2, [&](ImVec2 at) {
        const ImGuiWindow* window = GImGui->HoveredWindow;
        const bool in_key_strip =
            window != nullptr && std::string_view(window->Name).find("/edit-keys_") != std::string_view::npos;
        if (GImGui->HoveredId != 0 && !in_key_strip) hovered.push_back(at);
        return false;
    });
    ASSERT_FALSE(hovered.empty());
    float lowest = 0;
    for (const ImVec2 at : hovered)
        lowest = std::max(lowest, at.y);
    std::vector<ImVec2> row_points;
    for (const ImVec2 at : hovered)
        if (at.y > lowest - 18) row_points.push_back(at);
    std::optional<ImVec2> opener;
    for (const ImVec2 at : row_points) {
        if (at.x < 200) continue; // the key fields are left of the third column
        click(at);
        if (popup_open()) {
            opener = at;
            break;
        }
    }
    ASSERT_TRUE(opener.has_value());
    ImGuiWindow* popup = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(popup, nullptr);
    float row_top = 1e9f;
    for (const ImVec2 at : row_points)
        row_top = std::min(row_top, at.y);
    EXPECT_LE(popup->Pos.y + popup->Size.y, row_top); // the row's fields, labels and opener stay in sight
    EXPECT_TRUE(inside(*popup, ImVec2(0, 0), ImVec2(420, 350)));

    // Type a count into the field and press Return: the count is taken and Replace pressed. The field is
    // the first control of the popup that a double click opens for typing (Replace comes after it).
    std::optional<ImVec2> typing;
    for (float y = popup->Pos.y + 4; y < popup->Pos.y + popup->Size.y && !typing; y += 3) {
        for (float x = popup->Pos.x + 4; x < popup->Pos.x + popup->Size.x && !typing; x += 6) {
            ui.pointer(x, y, false);
            frame();
            if (GImGui->HoveredId == 0) continue;
            click(x, y);
            click(x, y);
            frame();
            if (ui.io().WantTextInput) typing = ImVec2(x, y);
        }
    }
    ASSERT_TRUE(typing.has_value());
    ui.io().AddInputCharactersUTF8("19");
    frame();
    press_key(KEY_ENTER);
    frame();
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_EQ(editor->draft->draft.notes.size(), 19u);
    EXPECT_FALSE(popup_open());
}

} // namespace
