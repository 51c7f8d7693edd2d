// The scale editor inside whole editor frames on an ImGui context without a GPU, against the real
// runtime and a host: Apply, Cancel, Escape, the audition and the draft's shortcuts.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/editor.hpp"
#include "editor/scale_edit_model.hpp"
#include "editor_frame_rig.hpp"

namespace {

using namespace harmel;

// A host that accepts every request, so the editor's host calls run their whole path.
struct QuietHost final : velto_plugin::framework::HostContext {
    void begin_set_parameter(std::uint32_t) override {}
    void set_parameter_normalized(std::uint32_t, double) override {}
    void end_set_parameter(std::uint32_t) override {}
    void request_callback() override {}
    bool request_resize(std::uint32_t, std::uint32_t) override { return true; }
};

// Where the panel's controls are at the base size (420 x 350 points, zoom 1).
const ImVec2 APPLY_BUTTON{30, 308};
const ImVec2 AUDITION_ICON{111, 308};
const ImVec2 REMOVE_LAST_BUTTON{64, 93};
const ImVec2 ROOT_ROW_INSERT{114, 118};
const ImVec2 SECOND_ROW_FIELD{65, 150}; // the note labelled 3
const ImVec2 LIBRARY_TAB{23, 58};
const ImVec2 SET_TAB{48, 58};
const ImVec2 NAME_FIELD{150, 58};
constexpr int ESCAPE = 27;
constexpr int RETURN = 13;

harmel_core::ValidatedScale just_major() {
    harmel_core::Preset preset;
    preset.display_name = "Just major";
    preset.scl_text = "! just.scl\nJust major\n 7\n 9/8\n 5/4\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";
    return *harmel_core::ValidatedScale::create(preset);
}

class ScaleEditorFrames : public test::EditorFrameRig {
protected:
    void SetUp() override {
        folder = test_folder("harmel-scale-editor-");
        std::filesystem::create_directories(folder);
        shared = harmel_core::Shared::create();
        recorder = std::make_shared<QuietHost>();
        open_editor(bridged_host(recorder), folder / "preferences.json");
    }

    // Opens the panel as the scale panel's edit icon does.
    void open(const harmel_core::ValidatedScale& scale, std::size_t slot, bool append) {
        shared->stop_audition();
        editor->draft = editor::open_scale_edit(scale, slot, append);
    }
    // Clicks, then moves the pointer off every control.
    void click(ImVec2 at) {
        EditorFrameRig::click(at);
        ui.pointer(1, 1, false);
    }
    // Double-clicks a field, types, and ends the typing with Return.
    void type_into(ImVec2 field, const char* text) {
        for (int i = 0; i < 12; ++i)
            frame(); // no earlier click makes the first one a double-click
        click(field);
        click(field);
        ui.io().AddInputCharactersUTF8(text);
        frame();
        press_key(RETURN);
    }
    // The discard question's window, when it is up.
    ImGuiWindow* question() {
        ImGuiWindow* window = ImGui::FindWindowByName("##discard-draft");
        return window != nullptr && window->Active ? window : nullptr;
    }
    void answer_discard() {
        frame(); // an auto-sized window has its size from its second frame on
        frame();
        ImGuiWindow* window = question();
        ASSERT_NE(window, nullptr);
        const ImVec2 padding = ImGui::GetStyle().WindowPadding;
        click(ImVec2(window->Pos.x + padding.x + 8, window->Pos.y + window->Size.y - padding.y - 6));
    }
    std::shared_ptr<QuietHost> recorder;
};

TEST_F(ScaleEditorFrames, ApplyWritesTheTargetSlotAndShowsIt) {
    open(harmel_core::default_scale(), 3, false);
    editor->draft->draft.root_note = 62;
    editor->pick_mode = editor_model::PickMode::Replace;
    frame();
    click(APPLY_BUTTON);
    ASSERT_FALSE(editor->draft.has_value());
    const auto written = shared->scale(3);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->prepared().root_note, 62);
    EXPECT_EQ(written->preset().description, "Edited from 12 EDO.");
    EXPECT_EQ(editor->selected_slot, 3u);
    EXPECT_EQ(editor->view_target, editor_model::ViewTarget(editor_model::SlotTarget{3}));
    EXPECT_EQ(editor->pick_mode, editor_model::PickMode::None);
    EXPECT_FALSE(shared->auditioning());
}

TEST_F(ScaleEditorFrames, ApplyAppendsThroughTheRuntimeAndSelectsTheNewSlot) {
    open(harmel_core::default_scale(), 0, true);
    editor->draft->draft.name = "Appended";
    frame();
    editor::apply_scale_edit(*editor);
    ASSERT_FALSE(editor->draft.has_value());
    const auto shown = shared->scale(editor->selected_slot);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->preset().display_name, "Appended");
    EXPECT_NE(editor->selected_slot, 0u); // slot 0 holds the project's first scale
}

TEST_F(ScaleEditorFrames, FailuresStayInTheMessageWithThePanelOpen) {
    // A name of blanks: the draft stays as it was.
    open(harmel_core::default_scale(), 0, false);
    editor->draft->draft.name = "  \t ";
    frame();
    const auto before = editor->draft->draft.state();
    click(APPLY_BUTTON);
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_EQ(editor->draft->message, "Give the scale a name on one line.");
    EXPECT_EQ(editor->draft->draft.state(), before);

    // A full Set refuses an append.
    while (shared->append_prepared(harmel_core::default_scale())) {
    }
    open(harmel_core::default_scale(), 0, true);
    frame();
    editor::apply_scale_edit(*editor);
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_EQ(editor->draft->message, "All 32 slots have been added. Select a slot to replace its contents.");
}

TEST_F(ScaleEditorFrames, AuditionPreviewsTheDraftAndStopsWhenItStopsValidating) {
    open(harmel_core::default_scale(), 0, false);
    frame();
    click(AUDITION_ICON);
    ASSERT_TRUE(editor->draft->audition_on);
    EXPECT_TRUE(shared->auditioning());
    auto previewed = shared->audition_scale();
    ASSERT_TRUE(previewed);
    EXPECT_EQ(previewed->prepared().degrees.size(), 12u);

    editor->draft->draft.notes[3] = 390.0;
    frame();
    previewed = shared->audition_scale();
    ASSERT_TRUE(previewed);
    EXPECT_EQ(previewed->prepared().degrees[3], 390.0);

    editor->draft->draft.name.clear();
    frame();
    EXPECT_EQ(editor->draft->message, "Give the scale a name on one line.");
    EXPECT_FALSE(editor->draft->audition_on);
    EXPECT_FALSE(shared->auditioning());
    EXPECT_FALSE(shared->audition_scale());

    // The preview ended elsewhere: the icon follows.
    editor->draft->draft.name = "Back";
    click(AUDITION_ICON);
    ASSERT_TRUE(editor->draft->audition_on);
    shared->stop_audition();
    frame();
    EXPECT_FALSE(editor->draft->audition_on);
    EXPECT_FALSE(shared->audition_scale());
}

TEST_F(ScaleEditorFrames, EscapeClosesAndStopsThePreview) {
    open(harmel_core::default_scale(), 0, false);
    editor->draft->audition_on = true;
    shared->set_auditioning(true);
    frame();
    ASSERT_TRUE(shared->audition_scale());
    press_key(27);
    EXPECT_FALSE(editor->draft.has_value());
    EXPECT_FALSE(shared->auditioning());
    EXPECT_FALSE(shared->audition_scale());
    EXPECT_FALSE(shared->scale(0)->preset().description.starts_with("Edited"));
}

TEST_F(ScaleEditorFrames, ControlZStepsTheDraftNotTheSet) {
    ASSERT_TRUE(shared->append_prepared(harmel_core::default_scale())); // a Set step to undo
    open(harmel_core::default_scale(), 0, false);
    frame();
    click(ROOT_ROW_INSERT);
    ASSERT_EQ(editor->draft->draft.notes.size(), 13u);
    EXPECT_EQ(editor->draft->draft.notes[0], 50.0);
    EXPECT_EQ(editor->draft->division_count, 13u);
    press_key('Z', true);
    EXPECT_EQ(editor->draft->draft.notes.size(), 12u);
    EXPECT_EQ(editor->draft->division_count, 12u);
    EXPECT_TRUE(shared->history_labels().first.has_value()); // the Set edit is still there
    press_key('Z', true, true);
    EXPECT_EQ(editor->draft->draft.notes.size(), 13u);
    EXPECT_TRUE(editor->draft->history.can_undo());
}

TEST_F(ScaleEditorFrames, RemoveLastIsInertAtOneNote) {
    open(harmel_core::default_scale(), 0, false);
    ASSERT_TRUE(editor->draft->draft.equal_divisions(2, 1200.0));
    frame();
    click(REMOVE_LAST_BUTTON);
    ASSERT_EQ(editor->draft->draft.notes.size(), 1u);
    click(REMOVE_LAST_BUTTON);
    EXPECT_EQ(editor->draft->draft.notes.size(), 1u);
    EXPECT_FALSE(editor->draft->message); // disabled: not even a refusal
}

TEST_F(ScaleEditorFrames, TypedRatioReachesTheSlotAsARatio) {
    open(just_major(), 0, false);
    frame();
    type_into(SECOND_ROW_FIELD, "6/5");
    ASSERT_TRUE(editor->draft.has_value());
    ASSERT_NE(editor->draft->draft.note_text(1), nullptr);
    EXPECT_EQ(editor->draft->draft.note_text(1)->line, "6/5");
    EXPECT_FALSE(editor->draft->message);
    // A refusal is shown, and the note keeps what it was.
    type_into(SECOND_ROW_FIELD, "6/0");
    EXPECT_EQ(editor->draft->message, "A ratio needs whole numbers above 0, such as 5/4.");
    EXPECT_EQ(editor->draft->draft.note_text(1)->line, "6/5");
    editor::apply_scale_edit(*editor);
    ASSERT_FALSE(editor->draft.has_value());
    EXPECT_EQ(
        shared->scale(0)->preset().scl_text,
        "! Edited in Velto Harmel\n! just.scl\nJust major\n 7\n 9/8\n6/5\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n");
}

TEST_F(ScaleEditorFrames, ChangedDraftsAskBeforeEscapeDiscardsThem) {
    open(just_major(), 0, false);
    editor->draft->draft.set_note(0, *harmel_core::parse_typed_note("10/9"));
    frame();
    press_key(ESCAPE);
    ASSERT_TRUE(editor->draft.has_value());
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(editor::discard_question(*editor->draft), "Discard changes to Just major?");
    press_key(ESCAPE); // Keep editing
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(editor->draft->draft.note_text(0)->line, "10/9");

    click(ImVec2(APPLY_BUTTON.x + 45, APPLY_BUTTON.y)); // Cancel
    frame();                                            // the question shows from the frame after the request
    ASSERT_NE(question(), nullptr);
    answer_discard();
    EXPECT_FALSE(editor->draft.has_value());
    EXPECT_EQ(shared->scale(0)->preset().display_name, "12 EDO");
}

TEST_F(ScaleEditorFrames, EscapeInTheNameFieldOnlyLeavesTheField) {
    open(just_major(), 0, false);
    frame();
    click(NAME_FIELD);
    ui.io().AddInputCharactersUTF8("x");
    frame();
    press_key(ESCAPE);
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(editor->draft->draft.name, "Just major"); // the field put its text back
    press_key(ESCAPE);                                  // outside the field it closes the unchanged draft
    EXPECT_FALSE(editor->draft.has_value());
}

TEST_F(ScaleEditorFrames, LibraryAndSetIconsLeaveTheEditorForTheirView) {
    // Unchanged: the Library opens at once in place of the editor.
    editor->preferences.view.browser_open = false;
    open(just_major(), 0, false);
    frame();
    click(LIBRARY_TAB);
    EXPECT_FALSE(editor->draft.has_value());
    EXPECT_TRUE(editor->preferences.view.browser_open);
    EXPECT_FALSE(editor->set_view);

    // Changed: asked first; keeping the draft changes nothing else, discarding shows the Set.
    open(just_major(), 0, false);
    editor->draft->draft.root_note = 61;
    frame();
    click(SET_TAB);
    frame();
    ASSERT_TRUE(editor->draft.has_value());
    ASSERT_NE(question(), nullptr);
    press_key(ESCAPE);
    ASSERT_TRUE(editor->draft.has_value());
    EXPECT_FALSE(editor->set_view);
    click(SET_TAB);
    frame();
    answer_discard();
    EXPECT_FALSE(editor->draft.has_value());
    EXPECT_TRUE(editor->preferences.view.browser_open);
    EXPECT_TRUE(editor->set_view);
}

} // namespace
