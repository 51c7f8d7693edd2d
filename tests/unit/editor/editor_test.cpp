// The editor as a whole, frame by frame on an ImGui context without a GPU, against a real runtime and
// a recording host.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "editor/connection_details.hpp"
#include "editor/editor.hpp"
#include "editor/midi_output_panel.hpp"
#include "editor/scale_edit_model.hpp"
#include "velto_ui/chrome.hpp"
#include "editor_frame_rig.hpp"
#if HARMEL_EDITOR_TEST_MTS_DOUBLE
#include "harmel_core/mts.hpp"
#include "mts_double_control.hpp"
#endif
#include "velto_ui/scale.hpp"
#include "velto_ui/theme.hpp"

namespace {

using namespace harmel;

bool any_popup_open() { return GImGui->OpenPopupStack.Size > 0; }

class EditorRig : public test::EditorFrameRig {
protected:
    void SetUp() override {
        folder = test_folder("harmel-editor-test-" +
                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        prefs = folder / "preferences.json";
    }

    void open() {
        shared = harmel_core::Shared::create();
        recorder = std::make_shared<test::RecordingHost>();
        open_editor(bridged_host(recorder), prefs);
    }

    // Hovers the resize grip in the bottom-right corner and presses it; the caller drags and releases.
    void press_grip() {
        ui.pointer(410, 340, false);
        frame();
        ui.pointer(410, 340, true);
        frame();
    }
    std::string preferences_text() {
        std::ifstream in(prefs);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path prefs;
    std::shared_ptr<test::RecordingHost> recorder;
};

TEST(FrameData, TransitionProgress) {
    EXPECT_EQ(editor::transition_progress(0.0, 0.0), 1.0);
    EXPECT_EQ(editor::transition_progress(0.5, 2.0), 0.25);
    EXPECT_EQ(editor::transition_progress(3.0, 2.0), 1.0);
    EXPECT_EQ(editor::transition_progress(1.0, -1.0), 1.0);
}

TEST_F(EditorRig, OpensWithDefaultsWhenPreferencesAreMissingAndSnapsTheirScale) {
    open();
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::None);
    EXPECT_EQ(editor->applied_theme, 2);
    EXPECT_EQ(editor->selected_slot, 0u);
    EXPECT_TRUE(std::holds_alternative<editor_model::FollowActive>(editor->view_target));
    EXPECT_EQ(editor->zoom(), 1.0f);
    frame();
    EXPECT_EQ(editor->applied_theme, editor->preferences.view.dark ? 1 : 0);
    float w = 0, h = 0;
    editor->logical_size(w, h);
    EXPECT_EQ(w, 420.0f);
    EXPECT_EQ(h, 350.0f);

    for (auto [stored, zoom] : {std::pair{0.625, 0.5f}, std::pair{1.1, 1.0f}}) {
        editor.reset();
        auto preferences = harmel::preferences::Preferences::defaults();
        preferences.view.scale = stored;
        ASSERT_TRUE(preferences.save_to(prefs).has_value());
        open();
        EXPECT_EQ(editor->zoom(), zoom) << stored;
    }
}

TEST_F(EditorRig, ThemeSwitchChangesColoursFromTheNextFrameAndIsSaved) {
    open();
    frame();
    const bool dark = editor->preferences.view.dark;
    const ImU32 before = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
    click(420 - 24, 20);
    EXPECT_EQ(editor->preferences.view.dark, !dark);
    frame();
    const ImU32 after = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
    EXPECT_NE(before, after);
    EXPECT_EQ(after, velto_ui::theme::rgb(dark ? 0xF6F6F2 : 0x202220));
    auto reloaded = harmel::preferences::Preferences::load_from(prefs);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->view.dark, !dark);
}

TEST_F(EditorRig, PowerButtonReachesTheHostAsOneCompleteEdit) {
    open();
    frame();
    recorder->calls.clear();
    click(420 - 35.5f, 338);
    // Turning tuning output off: value 0 through the runtime's edit request, then a callback request.
    ASSERT_FALSE(recorder->calls.empty());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin 4", "set 4 0.0000", "end 4"}));
}

TEST_F(EditorRig, ReferenceDragIsOneGestureEndedWhenThePointerIsReleased) {
    open();
    frame();
    recorder->calls.clear();
    const float x = 3 + 16 + 40, y = 338;
    ui.pointer(x, y, false);
    frame();
    ui.pointer(x, y, true);
    frame();
    ui.pointer(x + 20, y, true);
    frame();
    ui.pointer(x + 20, y, false);
    frame();
    ASSERT_GE(recorder->calls.size(), 3u);
    EXPECT_EQ(recorder->calls.front(), "begin 2");
    EXPECT_EQ(recorder->calls.back(), "end 2");
    // 20 points at 0.05 Hz per point: 441 Hz, normalised over 400..480.
    EXPECT_EQ(recorder->calls[recorder->calls.size() - 2], "set 2 0.5125");
    int begins = 0;
    for (const auto& call : recorder->calls) begins += call.rfind("begin", 0) == 0;
    EXPECT_EQ(begins, 1);
}

TEST_F(EditorRig, KeyCaptureFollowsTextFocusAndHistory) {
    open();
    frame();
    EXPECT_EQ(editor->key_capture(), editor::KeyCapture::None);
    EXPECT_FALSE(editor->captures_key('z'));
    editor->draft = editor::open_scale_edit(harmel_core::default_scale(), 0, false);
    frame();
    EXPECT_EQ(editor->key_capture(), editor::KeyCapture::UndoKeys);
    EXPECT_TRUE(editor->captures_key('z'));
    EXPECT_FALSE(editor->captures_key('b'));
    EXPECT_FALSE(editor->wants_keyboard());
}

TEST_F(EditorRig, HistoryControlsUndoAndRedoTheSet) {
    open();
    ASSERT_TRUE(shared->append_prepared(harmel_core::default_scale()).has_value());
    frame();
    ASSERT_TRUE(editor->frame_data().undo_label.has_value());
    EXPECT_FALSE(editor->frame_data().redo_label.has_value());
    const float undo_x = 420 - 12 - 2 * (23 + 2) - 48 + 11.5f, redo_x = undo_x + 25, y = 46 + 14;
    click(redo_x, y); // nothing to redo: disabled
    EXPECT_FALSE(editor->frame_data().redo_label.has_value());
    editor->status_message = "old notice";
    click(undo_x, y);
    frame();
    EXPECT_FALSE(editor->frame_data().undo_label.has_value());
    EXPECT_TRUE(editor->frame_data().redo_label.has_value());
    EXPECT_FALSE(editor->status_message.has_value()); // a successful step clears it
    click(redo_x, y);
    frame();
    EXPECT_TRUE(editor->frame_data().undo_label.has_value());

    // Disabled while a draft is open.
    editor->draft = editor::open_scale_edit(harmel_core::default_scale(), 0, false);
    click(undo_x, y);
    frame();
    EXPECT_TRUE(editor->frame_data().undo_label.has_value());
}

TEST_F(EditorRig, CtrlZUndoesTheSetAndCtrlYRedoesUnlessSomethingElseHoldsTheKeys) {
    open();
    ASSERT_TRUE(shared->append_prepared(harmel_core::default_scale()).has_value());
    frame();
    press_key('Z', true);
    EXPECT_FALSE(editor->frame_data().undo_label.has_value());
    press_key('Y', true);
    EXPECT_TRUE(editor->frame_data().undo_label.has_value());
    press_key('Z', true, true);
    EXPECT_TRUE(editor->frame_data().undo_label.has_value()); // nothing left to redo
    editor->open_modal = editor_model::OpenModal::ConnectionDetails;
    frame();
    press_key('Z', true);
    EXPECT_TRUE(editor->frame_data().undo_label.has_value());
}

TEST_F(EditorRig, BlockedStatusOpensTheConnectionDetailsAndCancelClosesThem) {
    open();
    frame();
    editor->open_modal = editor_model::OpenModal::ConnectionDetails;
    frame();
    EXPECT_TRUE(any_popup_open());
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ConnectionDetails);
    press_key(27);
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::None);
    frame();
    EXPECT_FALSE(any_popup_open());
    // A click outside closes it too (below the panel, which holds the MIDI tuning output as well).
    editor->open_modal = editor_model::OpenModal::ConnectionDetails;
    frame();
    click(5, 346);
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::None);

    // Closed from outside its own frame: the toolkit's popup goes too, so the window takes input again.
    editor->open_modal = editor_model::OpenModal::ConnectionDetails;
    frame();
    EXPECT_TRUE(any_popup_open());
    editor->open_modal = editor_model::OpenModal::None;
    frame();
    EXPECT_FALSE(any_popup_open());
    const bool dark = editor->preferences.view.dark;
    click(420 - 24, 20);
    EXPECT_NE(editor->preferences.view.dark, dark);
}

// Any footer status opens the panel with the MIDI tuning output; a mode picked there reaches the
// runtime's output and marks the project for the host to save.
TEST_F(EditorRig, FooterStatusOpensTheMidiTuningOutputAndItsModeIsSet) {
    namespace mt = harmel_core::midi_tuning;
    open();
    frame();
    ASSERT_NE(editor->frame_data().status.code, 2);
    click(420 - 100, 338); // the footer's status
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ConnectionDetails);
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName(editor::CONNECTION_DETAILS_ID);
    ASSERT_NE(window, nullptr);
    shared->take_project_edited();
    // The mode row: scan right of "Off" until a click picks another mode.
    for (float y = window->Pos.y + 24; y < window->Pos.y + window->Size.y &&
                                       shared->midi_output().setting().mode == mt::Mode::Off;
         y += 3) {
        for (float x = window->Pos.x + 70; x < window->Pos.x + 260 &&
                                           shared->midi_output().setting().mode == mt::Mode::Off;
             x += 12) {
            click(x, y);
        }
    }
    EXPECT_NE(shared->midi_output().setting().mode, mt::Mode::Off);
    EXPECT_EQ(shared->midi_output().setting().address.device, mt::ALL_DEVICES);
    EXPECT_TRUE(shared->take_project_edited());
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ConnectionDetails);
}

TEST(MidiOutputPanel, LastSentTexts) {
    using harmel_core::midi_tuning::Mode;
    struct Case {
        harmel_core::midi_tuning::SentReport report;
        const char* text;
    } const cases[] = {
        {{}, "Nothing sent yet"},
        {{Mode::BulkDump, 128, 408, 1, 3, true}, "Last sent: bulk dump, 408 bytes"},
        {{Mode::NoteChanges, 128, 528, 2, 1, true}, "Last sent: 128 notes in 2 messages, 528 bytes"},
        {{Mode::NoteChanges, 1, 12, 1, 9, false},
         "Last sent: 1 note in 1 message, 12 bytes (waiting for the host to process audio)"},
    };
    for (const Case& c : cases) EXPECT_EQ(editor::last_sent_text(c.report), c.text);
}

TEST_F(EditorRig, AboutMenuStepAppliesTheScaleAndSavesIt) {
    open();
    frame();
    click(30, 20); // the title opens the about menu
    EXPECT_TRUE(any_popup_open());
    // Find the "150%" button: the grid starts below "Interface scale"; probe the first two rows.
    bool applied = false;
    for (float y = 60; y < 140 && !applied; y += 6) {
        for (float x = 10; x < 310 && !applied; x += 8) {
            if (!any_popup_open()) click(30, 20);
            click(x, y);
            applied = editor->zoom() != 1.0f;
        }
    }
    ASSERT_TRUE(applied);
    const float chosen = editor->zoom();
    EXPECT_EQ(chosen, velto_ui::scale::closest_ui_scale(chosen));
    auto reloaded = harmel::preferences::Preferences::load_from(prefs);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(static_cast<float>(reloaded->view.scale), chosen);
}

TEST_F(EditorRig, InitialRescanRunsInTheBackgroundAndIsCollected) {
    auto preferences = harmel::preferences::Preferences::defaults();
    preferences.folder = folder / "scales";
    ASSERT_TRUE(preferences.save_to(prefs).has_value());
    shared = harmel_core::Shared::create();
    editor = std::make_unique<editor::Editor>(shared, HostRef{}, editor::Editor::Options{prefs, true});
    editor->setup(ui.context());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_NE(editor->job, nullptr);
    for (int i = 0; i < 500 && editor->job != nullptr; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(editor->job, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "scales"));
    EXPECT_FALSE(editor->status_message.has_value()) << *editor->status_message;
}

} // namespace

namespace {

TEST_F(EditorRig, GripDragZoomsTheWindowAndSavesTheScale) {
    open();
    frame();
    press_grip();
    ui.pointer(380, 320, true);
    frame();
    ui.pointer(300, 250, true); // raw = 1 - (110*420 + 90*350) / 298900 = 0.7400
    frame();
    EXPECT_EQ(editor->zoom(), 1.0f); // applied only on release
    ui.pointer(300, 250, false);
    frame();
    EXPECT_EQ(editor->zoom(), 0.75f);
    auto reloaded = harmel::preferences::Preferences::load_from(prefs);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->view.scale, 0.75);
}

TEST_F(EditorRig, ReopenedWindowGetsTheThemeAndTheScaleOfNow) {
    // A host that sets the parent again gets a new window, and with it a new toolkit context, for the
    // same editor: the new context must not keep the toolkit's stock look or the zoom of the first open.
    open();
    frame();
    press_grip();
    ui.pointer(300, 250, true);
    frame();
    ui.pointer(300, 250, false);
    frame();
    ASSERT_EQ(editor->zoom(), 0.75f);
    const bool dark = editor->preferences.view.dark;

    {
        test::ImGuiHarness second;
        editor->setup(second.context());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        EXPECT_EQ(editor->zoom(), 0.75f);
        ImGui::NewFrame();
        editor->ui();
        ImGui::EndFrame();
        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_WindowBg]),
                  velto_ui::theme::rgb(dark ? 0x202220 : 0xF6F6F2));
        EXPECT_FLOAT_EQ(style.ItemSpacing.x, 8.0f);
        editor.reset();
    }
    ImGui::SetCurrentContext(&ui.context());
}

} // namespace

#if HARMEL_EDITOR_TEST_MTS_DOUBLE
namespace {

// The blocked connection through the whole editor: the runtime's status as the MTS-ESP library double
// reports another master, the footer, the details modal and the reset request.
class BlockedConnection : public EditorRig {
protected:
    void SetUp() override {
        EditorRig::SetUp();
        unsetenv("MTS_DOUBLE_SHM");
        control.reset();
        control.set_has_ipc(1);
        control.set_master_pid(999999);
    }
    // One runtime cycle on this thread, as the "harmel-mts" thread would run it.
    harmel_core::mts::MasterStatus cycle() { return shared->cycle(master, publication, 0.005); }
    ImGuiWindow* details() { return ImGui::FindWindowByName(editor::CONNECTION_DETAILS_ID); }

    mts_double::Control control{MTS_DOUBLE_PATH};
    harmel_core::mts::Master master{harmel_core::mts::Native::load_from(MTS_DOUBLE_PATH)};
    harmel_core::Publication publication;
};

TEST_F(BlockedConnection, StatusClickOpensTheDetailsAndResetIsRequestedOnceAndCloses) {
    open();
    ASSERT_EQ(cycle(), harmel_core::mts::MasterStatus::Blocked);
    ASSERT_TRUE(shared->reset_available());
    frame();
    EXPECT_EQ(editor->frame_data().status.code, 2);

    click(420 - 100, 338); // the status area, "Tuning blocked"
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ConnectionDetails);
    frame();
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ConnectionDetails); // the opening click did not close it
    ASSERT_TRUE(any_popup_open());

    // "Reset and reconnect" starts the button row under the texts: the first button from the top.
    ImGuiWindow* window = details();
    ASSERT_NE(window, nullptr);
    const float x = window->Pos.x + ImGui::GetStyle().WindowPadding.x + 12;
    for (float y = window->Pos.y + 60; y < window->Pos.y + window->Size.y &&
                                       editor->open_modal != editor_model::OpenModal::None;
         y += 4) {
        click(x, y);
    }
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::None);
    frame();
    EXPECT_FALSE(any_popup_open());
    EXPECT_EQ(cycle(), harmel_core::mts::MasterStatus::Active);
    EXPECT_EQ(control.count("MTS_Reinitialize"), 1U);
    cycle();
    EXPECT_EQ(control.count("MTS_Reinitialize"), 1U); // one request, taken once
}

TEST_F(BlockedConnection, LosingTheBlockedStateWhileOpenShowsTheChangeAndDropsTheReset) {
    open();
    ASSERT_EQ(cycle(), harmel_core::mts::MasterStatus::Blocked);
    frame();
    click(420 - 100, 338);
    frame();
    ImGuiWindow* window = details();
    ASSERT_NE(window, nullptr);
    const float blocked_height = window->Size.y;

    control.set_master_pid(0); // the other master went away
    EXPECT_EQ(cycle(), harmel_core::mts::MasterStatus::Active);
    frame();
    frame();
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ConnectionDetails);
    // One line of text and "Cancel" alone: the modal shrinks to less than the blocked body.
    EXPECT_LT(details()->Size.y, blocked_height);
    const float x = details()->Pos.x + ImGui::GetStyle().WindowPadding.x + 12;
    for (float y = details()->Pos.y + 30; y < details()->Pos.y + details()->Size.y &&
                                         editor->open_modal != editor_model::OpenModal::None;
         y += 4) {
        click(x, y);
    }
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::None); // "Cancel"
    EXPECT_EQ(cycle(), harmel_core::mts::MasterStatus::Active);
    EXPECT_EQ(control.count("MTS_Reinitialize"), 0U);
}

} // namespace
#endif
