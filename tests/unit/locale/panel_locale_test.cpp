// The Set view's morph time and the scale editor's fields inside whole editor frames, under a host's
// decimal-comma LC_NUMERIC, against the real runtime and a recording host.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/editor.hpp"
#include "editor/scale_edit_model.hpp"
#include "editor_frame_rig.hpp"
#include "harmel_test/comma_locale.hpp"

namespace {

using namespace harmel;

const harmel_test::CommaDecimalLocale& comma_locale() {
    static const harmel_test::CommaDecimalLocale locale;
    return locale;
}

struct RecordingHost final : velto_plugin::framework::HostContext {
    std::vector<std::string> calls;
    void begin_set_parameter(std::uint32_t index) override { calls.push_back("begin " + std::to_string(index)); }
    void set_parameter_normalized(std::uint32_t index, double normalized) override {
        calls.push_back("set " + std::to_string(index) + " " + editor::format_number(normalized, 4));
    }
    void end_set_parameter(std::uint32_t index) override { calls.push_back("end " + std::to_string(index)); }
    void request_callback() override {}
    bool request_resize(std::uint32_t, std::uint32_t) override { return true; }
};

constexpr int ENTER = 13, ESCAPE = 27, KEYPAD_ENTER = 335;
// Where the fields are at the base size (420 x 350 points, zoom 1).
const ImVec2 MORPH_FIELD{233, 60};  // the Set view's bar
const ImVec2 PERIOD_FIELD{158, 92}; // scale editor, two notes
const ImVec2 NOTE_FIELD{205, 117};  // scale editor, the row after the root
const ImVec2 ROOT_KEY_FIELD{30, 137}; // scale editor, under the grid

class PanelsUnderCommaLocale : public test::EditorFrameRig {
protected:
    void SetUp() override {
        if (!comma_locale().active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
        folder = test_folder("harmel-panel-locale-");
        std::filesystem::create_directories(folder);
        shared = harmel_core::Shared::create();
        recorder = std::make_shared<RecordingHost>();
        open_editor(bridged_host(recorder), folder / "preferences.json");
        ui.io().KeyMap[ImGuiKey_KeyPadEnter] = KEYPAD_ENTER;
        ui.io().ClipboardUserData = &drawn;
        ui.io().SetClipboardTextFn = [](void* user, const char* text) { static_cast<std::string*>(user)->assign(text); };
    }
    void draw() override {
        // The editor's window ends the log and hands its text to the clipboard, which is `drawn` here.
        ImGui::LogToClipboard();
        editor->ui();
        if (ImGui::GetCurrentContext()->LogEnabled) ImGui::LogFinish();
    }
    // A double-click opens a field for typing; the pointer then leaves it.
    void type_into(ImVec2 field, const char* text) {
        click(field);
        click(field);
        ui.pointer(400, 340, false);
        frame();
        ASSERT_TRUE(ImGui::TempInputIsActive(ImGui::GetCurrentContext()->ActiveId)) << "no field opened";
        ui.io().AddInputCharactersUTF8(text);
        frame();
    }
    void press(int key) {
        ui.io().KeysDown[key] = true;
        frame();
        ui.io().KeysDown[key] = false;
        frame();
        frame();
    }
    void open_two_note_scale() {
        editor->draft = editor::open_scale_edit(harmel_core::default_scale(), 0, false);
        editor->draft->draft.notes = {701.955, 1234.5678};
        ui.pointer(410, 200, false); // away from every item: a tooltip's window would end the log early
        frame();
    }

    std::shared_ptr<RecordingHost> recorder;
    std::string drawn;
};

TEST_F(PanelsUnderCommaLocale, TypedMorphTimeIsOneCompleteHostChange) {
    struct Case {
        const char* typed;
        int key;
        std::vector<std::string> calls;
    };
    // 250 ms of 0..10000 ms.
    const Case cases[] = {
        {"250.4", ENTER, {"begin 1", "set 1 0.0250", "end 1"}},
        {"250,4 ms", KEYPAD_ENTER, {"begin 1", "set 1 0.0250", "end 1"}},
        {"250", ESCAPE, {}},
    };
    for (const Case& c : cases) {
        editor->preferences.view.browser_open = true;
        editor->set_view = true;
        frame();
        type_into(MORPH_FIELD, c.typed);
        recorder->calls.clear(); // the double-click's first click is an empty drag gesture of its own
        frame();
        EXPECT_TRUE(recorder->calls.empty()) << c.typed << ": nothing reaches the host while typing";
        press(c.key);
        EXPECT_EQ(recorder->calls, c.calls) << c.typed;
        EXPECT_TRUE(editor->preferences.view.browser_open) << c.typed << ": the key belongs to the field";
        if (!c.calls.empty()) {
            EXPECT_EQ(shared->edit_request(editor_model::PARAM_MORPH_TIME), 250.0) << c.typed;
        }
    }
}

TEST_F(PanelsUnderCommaLocale, ScaleEditorFieldsShowAPointAndTakeAPointOrAComma) {
    open_two_note_scale();
    EXPECT_NE(drawn.find("701.955"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("1234.57 c"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find(','), std::string::npos) << drawn;

    struct Case {
        ImVec2 field;
        const char* typed;
        int key;
        std::vector<double> notes;
    };
    const Case cases[] = {
        {NOTE_FIELD, "3.5", ENTER, {3.5, 1234.5678}},
        {NOTE_FIELD, "3,5", KEYPAD_ENTER, {3.5, 1234.5678}},
        {NOTE_FIELD, "3,5", ESCAPE, {701.955, 1234.5678}},
        {PERIOD_FIELD, "1200,5", ENTER, {701.955, 1200.5}},
    };
    for (const Case& c : cases) {
        open_two_note_scale();
        type_into(c.field, c.typed);
        EXPECT_EQ(editor->draft->draft.notes, (std::vector<double>{701.955, 1234.5678})) << c.typed;
        press(c.key);
        ASSERT_TRUE(editor->draft.has_value()) << c.typed << ": the key belongs to the field, not the panel";
        EXPECT_EQ(editor->draft->draft.notes, c.notes) << c.typed;
    }

    // The whole-number fields are the same kind of field.
    for (const auto& [key, root] : {std::pair{ENTER, 62}, std::pair{ESCAPE, 60}}) {
        open_two_note_scale();
        ASSERT_EQ(editor->draft->draft.root_note, 60);
        type_into(ROOT_KEY_FIELD, "62");
        EXPECT_EQ(editor->draft->draft.root_note, 60);
        press(key);
        ASSERT_TRUE(editor->draft.has_value());
        EXPECT_EQ(editor->draft->draft.root_note, root) << key;
    }
}

} // namespace
