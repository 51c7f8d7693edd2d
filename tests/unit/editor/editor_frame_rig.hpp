#pragma once
// The whole editor, frame by frame on an ImGui context without a GPU, against a real runtime: a folder
// of the test's own, the runtime behind the host bridge, and the pointer and key input a test drives.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/editor.hpp"
#include "harmel_params.hpp"
#include "imgui_harness.hpp"

namespace harmel::test {

// Records what the editor asks of the host, as the wrapper layer would pass it on.
struct RecordingHost final : velto_plugin::framework::HostContext {
    std::vector<std::string> calls;
    void begin_set_parameter(std::uint32_t index) override {
        calls.push_back("begin " + std::to_string(index));
    }
    void set_parameter_normalized(std::uint32_t index, double normalized) override {
        char text[64];
        std::snprintf(text, sizeof text, "set %u %.4f", index, normalized);
        calls.emplace_back(text);
    }
    void end_set_parameter(std::uint32_t index) override { calls.push_back("end " + std::to_string(index)); }
    void request_callback() override { calls.emplace_back("callback"); }
    bool request_resize(std::uint32_t, std::uint32_t) override { return true; }
};

class EditorFrameRig : public ::testing::Test {
protected:
    void TearDown() override {
        editor.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // `prefix` and the running test's name, under the temporary directory.
    static std::filesystem::path test_folder(const std::string& prefix) {
        return std::filesystem::temp_directory_path() /
               (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // A host reaching the runtime through the editor bridge, reporting to `context`.
    HostRef bridged_host(std::shared_ptr<velto_plugin::framework::HostContext> context) {
        params = std::make_shared<HarmelParams>(shared);
        HostRef host(std::make_shared<EditorBridge>(shared, params));
        host.attach(std::move(context));
        return host;
    }
    void create_editor(HostRef host, const std::filesystem::path& preferences) {
        editor = std::make_unique<editor::Editor>(shared, host, editor::Editor::Options{preferences, false});
    }
    // The editor's setup installs its fonts, so the atlas is built again afterwards, as the window does.
    void setup_editor() {
        editor->setup(ui.context());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void open_editor(HostRef host, const std::filesystem::path& preferences) {
        create_editor(std::move(host), preferences);
        setup_editor();
    }

    // What one frame draws; the whole editor unless a test adds to it.
    virtual void draw() { editor->ui(); }
    virtual void frame() {
        ImGui::SetCurrentContext(&ui.context());
        ImGui::NewFrame();
        if (log_text) {
            // Every top-level window ends the log and hands its text to the clipboard, which appends here;
            // a tooltip ends it too, so the text logged comes up to and includes the first tooltip.
            logged_text.clear();
            ui.io().ClipboardUserData = &logged_text;
            ui.io().SetClipboardTextFn = [](void* user, const char* text) {
                static_cast<std::string*>(user)->append(text);
            };
            ImGui::LogToClipboard();
        }
        draw();
        if (ImGui::GetCurrentContext()->LogEnabled) ImGui::LogFinish();
        ImGui::EndFrame();
    }
    // Moves over the point, then presses and releases there, one frame each.
    void click(float x, float y) {
        for (bool down : {false, true, false}) {
            ui.pointer(x, y, down);
            frame();
        }
    }
    void click(ImVec2 at) { click(at.x, at.y); }
    void press_key(int key, bool ctrl = false, bool shift = false) {
        ui.io().KeyCtrl = ctrl;
        ui.io().KeyShift = shift;
        ui.io().KeysDown[key] = true;
        frame();
        ui.io().KeysDown[key] = false;
        ui.io().KeyCtrl = false;
        ui.io().KeyShift = false;
        frame();
    }

    // With `log_text` set, every text the last frame drew (tooltips included) is kept in `logged_text`.
    bool log_text = false;
    std::string logged_text;
    bool drew(std::string_view text) const { return logged_text.find(text) != std::string::npos; }

    std::filesystem::path folder;
    ImGuiHarness ui;
    std::shared_ptr<harmel_core::Shared> shared;
    std::shared_ptr<HarmelParams> params;
    std::unique_ptr<editor::Editor> editor;
};

} // namespace harmel::test
