// The scale panel inside the whole editor, frame by frame on an ImGui context without a GPU, against a
// real runtime and a recording host.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor_frame_rig.hpp"
#include "scale_texts.hpp"

namespace {

using namespace harmel;

// Panel geometry in a 420 x 350 window: the panel starts at (12, 46) under the header.
constexpr float BAR_Y = 46 + 14;
constexpr float EXPORT_ICON_X = 420 - 12 - 11.5f;
constexpr float EDIT_ICON_X = EXPORT_ICON_X - 23 - 2;
constexpr float MENU_TUN_Y = 108; // the second entry of the export menu, which opens below the icon

class ScalePanel : public test::EditorFrameRig {
protected:
    void SetUp() override {
        folder = test_folder("harmel-scale-panel-test-");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        shared = harmel_core::Shared::create();
        recorder = std::make_shared<test::RecordingHost>();
        open_editor(bridged_host(recorder), folder / "preferences.json");
    }
    // Where an item of the scale panel's top bar sits, found by hovering along the bar.
    std::optional<float> bar_item_x(const char* label) {
        ImGuiWindow* root = ImGui::FindWindowByName("harmel-root");
        if (root == nullptr) return std::nullopt;
        const ImGuiID id = ImHashStr(label, 0, root->GetID("scale-panel"));
        for (float x = 12; x < 420; x += 2) {
            ui.pointer(x, BAR_Y, false);
            frame();
            if (GImGui->HoveredId == id) return x;
        }
        return std::nullopt;
    }
    void open_library(bool set_view) {
        editor->preferences.view.browser_open = true;
        editor->set_view = set_view;
        frame();
    }

    std::shared_ptr<test::RecordingHost> recorder;
};

TEST_F(ScalePanel, EditIconOpensTheScaleEditorOnTheActiveSlot) {
    ASSERT_TRUE(shared->append_prepared(test::edo(12)).has_value());
    ASSERT_TRUE(shared->append_prepared(test::ed3(13)).has_value());
    // Slot 0 holds the default scale; the two appended ones follow.
    editor->view_target = editor_model::SlotTarget{2};
    frame();
    click(EDIT_ICON_X, BAR_Y);
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_EQ(editor->draft->target_slot, 2u);
    EXPECT_EQ(editor->draft->division_count, 13u);
    EXPECT_FALSE(editor->draft->append);
    EXPECT_EQ(editor->draft->draft.name, "13ED3");
    EXPECT_FALSE(editor->status_message.has_value());
}

TEST_F(ScalePanel, ExportIconQueuesTheScaleOnShowInTheFormatChosen) {
    ASSERT_TRUE(shared->append_prepared(test::ed3(13)).has_value());
    std::mutex ran_mutex;
    std::vector<editor::Command> ran;
    editor->worker.run = [&](const std::filesystem::path&, const editor::Command& command,
                             std::shared_ptr<const library::Library> library, editor::ChooserControl&) {
        std::lock_guard lock(ran_mutex);
        ran.push_back(command);
        return editor::TaskResult{std::move(library), command, std::monostate{}};
    };
    const auto export_tun = [&] {
        frame();
        click(EXPORT_ICON_X, BAR_Y);
        click(EXPORT_ICON_X - 60, MENU_TUN_Y);
        while (editor->job && !editor->job->finished())
            std::this_thread::yield();
        frame();
    };
    // An empty slot on show: the icon is disabled and opens no menu.
    editor->view_target = editor_model::SlotTarget{5};
    export_tun();
    EXPECT_TRUE(ran.empty());

    editor->view_target = editor_model::SlotTarget{1};
    export_tun();
    std::lock_guard lock(ran_mutex);
    ASSERT_EQ(ran.size(), 1u);
    const auto* exported = std::get_if<editor::ExportCommand>(&ran.front());
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(exported->scale.same_handle(*shared->scale(1)));
    EXPECT_EQ(exported->request.format, editor::ExportFormat::Tun);
    EXPECT_EQ(exported->request.file_stem, "13ED3");
    EXPECT_EQ(exported->request.folder,
              std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "."));
}

TEST_F(ScalePanel, EditRefusesWhileLoadingAndWithoutAScale) {
    ASSERT_TRUE(shared->append_prepared(test::edo(12)).has_value());
    frame();
    auto started = editor::Job::start(editor::Worker{}, folder, editor::RescanCommand{}, editor->library);
    ASSERT_TRUE(started.has_value()) << started.error();
    editor->job = std::move(*started);
    EXPECT_EQ(editor->edit_selected(), "Wait for the scale to finish loading.");
    EXPECT_FALSE(editor->draft.has_value());
    while (!editor->job->finished())
        std::this_thread::yield();
    editor->job.reset();

    // A preview whose entry has not loaded: nothing to edit.
    editor->view_target = editor_model::LibraryEntryTarget{"factory:missing"};
    EXPECT_EQ(editor->edit_selected(), "Choose a scale to edit.");
    // An empty slot shown: nothing either.
    editor->view_target = editor_model::SlotTarget{5};
    EXPECT_EQ(editor->edit_selected(), "Choose a scale to edit.");
    EXPECT_FALSE(editor->draft.has_value());

    // A loaded preview is edited for the selected slot, and its audition stops.
    editor->audition = test::ed3(13);
    shared->audition_prepared(*editor->audition);
    editor->selected_slot = 3;
    editor->view_target = editor_model::LibraryEntryTarget{"factory:missing"};
    EXPECT_EQ(editor->edit_selected(), std::nullopt);
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_EQ(editor->draft->target_slot, 3u);
    EXPECT_FALSE(shared->audition_scale().has_value());
}

TEST_F(ScalePanel, MorphTimeDragIsOneHostGesture) {
    open_library(true);
    const auto found = bar_item_x("##morph-time");
    ASSERT_TRUE(found.has_value());
    // Right of the history controls, as the bar lays out.
    EXPECT_GT(*found, 147.0f);
    const float morph_x = *found + 4.0f;
    recorder->calls.clear();
    ui.pointer(morph_x, BAR_Y, false);
    frame();
    ui.pointer(morph_x, BAR_Y, true);
    frame();
    ui.pointer(morph_x + 20, BAR_Y, true);
    frame();
    ui.pointer(morph_x + 20, BAR_Y, false);
    frame();
    ASSERT_GE(recorder->calls.size(), 3u);
    EXPECT_EQ(recorder->calls.front(), "begin 1");
    EXPECT_EQ(recorder->calls.back(), "end 1");
    // 20 points at 10 ms per point: 200 ms of 0..10000.
    EXPECT_EQ(recorder->calls[recorder->calls.size() - 2], "set 1 0.0200");
}

TEST_F(ScalePanel, ClickElsewhereClosesTheLibraryAreaUnlessAPopupOrModalIsOpen) {
    open_library(false);
    // A click inside the body keeps it open.
    click(300, 200);
    EXPECT_TRUE(editor->preferences.view.browser_open);

    // The about menu is a popup: the click that closes it leaves the library area open.
    click(30, 20);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    click(300, 20);
    EXPECT_TRUE(editor->preferences.view.browser_open);
    frame();

    // A modal open: the click outside closes the modal, not the library area.
    editor->open_modal = editor_model::OpenModal::ConnectionDetails;
    frame();
    click(300, 20);
    EXPECT_TRUE(editor->preferences.view.browser_open);
    frame();
    ASSERT_EQ(editor->open_modal, editor_model::OpenModal::None);

    // Nothing open: a click on the header closes it, and the choice is saved.
    click(300, 20);
    EXPECT_FALSE(editor->preferences.view.browser_open);
    auto saved = preferences::Preferences::load_from(folder / "preferences.json");
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->view.browser_open);
}

TEST_F(ScalePanel, StepTargetFollowsSelectionThenPreviewThenTheSlotsSource) {
    frame();
    const auto list = editor->filtered_scales(*editor->library);
    ASSERT_GE(list.size(), 3u);
    // An empty slot on show: next is the first entry, previous the last.
    editor->view_target = editor_model::SlotTarget{7};
    EXPECT_EQ(editor->step_target(1), list.front()->id);
    EXPECT_EQ(editor->step_target(-1), list.back()->id);

    // The shown slot's preset came from the library: its neighbours.
    auto from_library = harmel_core::ValidatedScale::create(*list[1]->preset);
    ASSERT_TRUE(from_library.has_value());
    const auto slot = shared->append_prepared(*from_library);
    ASSERT_TRUE(slot.has_value());
    editor->view_target = editor_model::SlotTarget{static_cast<unsigned>(*slot)};
    frame();
    EXPECT_EQ(editor->step_target(1), list[2]->id);
    EXPECT_EQ(editor->step_target(-1), list[0]->id);

    // A previewed entry comes before the slot, the selection before both; the ends do not wrap.
    editor->view_target = editor_model::LibraryEntryTarget{list.back()->id};
    EXPECT_EQ(editor->step_target(1), std::nullopt);
    editor->library_selection = list.front()->id;
    EXPECT_EQ(editor->step_target(-1), std::nullopt);
    EXPECT_EQ(editor->step_target(1), list[1]->id);
}

TEST_F(ScalePanel, ShowActiveReturnsFromAPreview) {
    ASSERT_TRUE(shared->append_prepared(test::edo(12)).has_value());
    editor->audition = test::ed3(13);
    shared->audition_prepared(*editor->audition);
    editor->view_target = editor_model::LibraryEntryTarget{"factory:x"};
    editor->pick_mode = editor_model::PickMode::Fill;
    // Find the button by sweeping the info column's first row: it is the only thing there that reacts.
    for (int i = 0; i < 2; ++i)
        frame();
    bool returned = false;
    for (float y = 90; y < 240 && !returned; y += 4) {
        click(215, y);
        returned = std::holds_alternative<editor_model::FollowActive>(editor->view_target);
    }
    ASSERT_TRUE(returned);
    EXPECT_FALSE(editor->audition.has_value());
    EXPECT_FALSE(shared->audition_scale().has_value());
    EXPECT_EQ(editor->pick_mode, editor_model::PickMode::None);
}

} // namespace

namespace {
// The tooltip window drawn in the last frame, if any.
ImGuiWindow* shown_tooltip() {
    for (ImGuiWindow* window : GImGui->Windows)
        if (window->Active && (window->Flags & ImGuiWindowFlags_Tooltip) != 0) return window;
    return nullptr;
}
} // namespace

TEST_F(ScalePanel, MappingLineCountsMappedKeysAndSaysWhereTheKeyboardSits) {
    // Five notes on the black keys: the root key, middle C, is one of the unmapped white keys.
    harmel_core::Preset preset;
    preset.display_name = "Black keys";
    preset.scl_text = test::scala_text("Black keys", {"240.0", "480.0", "720.0", "960.0", "2/1"});
    preset.kbm_text = "12\n0\n127\n60\n61\n440.0\n5\nx\n0\nx\n1\nx\nx\n2\nx\n3\nx\n4\nx\n";
    const auto scale = harmel_core::ValidatedScale::create(preset);
    ASSERT_TRUE(scale) << scale.error();
    ASSERT_TRUE(shared->assign_prepared(0, *scale));
    shared->set_parameter_value(2, 432.0); // the footer's reference moves what the keys sound at
    log_text = true;
    frame();
    EXPECT_TRUE(drew("Custom keyboard mapping \xC2\xB7 5 of 12 keys mapped \xC2\xB7 root MIDI 60"))
        << logged_text;

    const std::string position = "Root key 60 is unmapped; reference key 61 at 432.00 Hz.";
    bool found = false;
    for (float y = 120; y < 300 && !found; y += 3) {
        ui.pointer(280, y, false);
        frame();
        frame(); // tooltips show from the second frame over an item
        found = drew(position);
    }
    EXPECT_TRUE(found) << "no tooltip says where the keyboard sits";
}

TEST_F(ScalePanel, LongTooltipsWrapInsideTheWindow) {
    // The mapping summary's help text is far longer than the 420-point window is wide.
    ImGuiWindow* tooltip = nullptr;
    for (float y = 150; y < 200 && tooltip == nullptr; y += 4) {
        for (float x = 200; x < 400 && tooltip == nullptr; x += 20) {
            ui.pointer(x, y, false);
            frame();
            frame(); // tooltips show from the second frame over an item
            ImGuiWindow* shown = shown_tooltip();
            if (shown != nullptr && shown->ContentSize.y > 40.0f) tooltip = shown;
        }
    }
    ASSERT_NE(tooltip, nullptr);
    EXPECT_GE(tooltip->Pos.x, 0.0f);
    EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, 420.0f);
    EXPECT_LE(tooltip->Pos.y + tooltip->Size.y, 350.0f);
}
