/*
 * Builds, for each test, a fresh shared runtime, parameters and an editor attached to a recording
 * host, all rooted in a temporary folder of the test's own. SetUp must run before any helper.
 * settle drives the editor's command queue without drawing frames by alternating start_next and
 * collect_background. gate_tasks swaps the worker's task function for one that waits on gate_open,
 * so a test can stack commands behind a job that is still running. TearDown reopens the gate
 * before destroying the editor, which releases a task still waiting there.
 */
#pragma once
// An editor on a real runtime and a recording host, with a user scale folder of its own and the
// background worker under the test's control.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editor.hpp"
#include "harmel_params.hpp"
#include "imgui_harness.hpp"

namespace harmel::test {

// Records every parameter gesture as "begin N", "set N" or "end N" in call order, so tests can
// compare whole sequences; the normalized value is dropped, callback requests are only counted and
// every resize is accepted.
struct CallbackHost final : velto_plugin::framework::HostContext {
    int callbacks = 0;
    std::vector<std::string> gestures;
    void begin_set_parameter(std::uint32_t index) override { gestures.push_back("begin " + std::to_string(index)); }
    void set_parameter_normalized(std::uint32_t index, double) override { gestures.push_back("set " + std::to_string(index)); }
    void end_set_parameter(std::uint32_t index) override { gestures.push_back("end " + std::to_string(index)); }
    void request_callback() override { ++callbacks; }
    bool request_resize(std::uint32_t, std::uint32_t) override { return true; }
};

// Equal-division scale text with one line per step at 1200*i/notes; edo_scl(2, "x") gives "!
// test", "x", "2", then std::to_string's "600.000000" and "1200.000000".
inline std::string edo_scl(int notes, const std::string& description) {
    std::string text = "! test\n" + description + "\n" + std::to_string(notes) + "\n";
    for (int i = 1; i <= notes; ++i) text += std::to_string(1200.0 * i / notes) + "\n";
    return text;
}

class SetRig : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps concurrent runs and tests apart; remove_all then clears
        // anything an earlier run left behind.
        root = std::filesystem::temp_directory_path() /
               ("harmel-set-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scales");
        // Order matters: params are built on shared, the bridge joins both, and the host is
        // attached to the recording context before the editor takes it.
        shared = harmel_core::Shared::create();
        params = std::make_shared<HarmelParams>(shared);
        host_context = std::make_shared<CallbackHost>();
        auto bridge = std::make_shared<EditorBridge>(shared, params);
        HostRef host(bridge);
        host.attach(host_context);
        editor = std::make_unique<editor::Editor>(shared, host, editor::Editor::Options{root / "preferences.json", false});
        // Points the user scale folder at the rig's own directory before setup runs.
        editor->preferences.folder = root / "scales";
        editor->setup(ui.context());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Building the font atlas pixels up front lets NewFrame run, since Dear ImGui requires a
        // built atlas before its first frame.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override {
        // A gated task spins until this flag is true, so it is released before the editor is
        // reset.
        gate_open = true;
        editor.reset();
        std::filesystem::remove_all(root);
    }

    std::filesystem::path user_scale(const std::string& name, const std::string& text) {
        const auto path = root / "scales" / name;
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // once the path is returned.
        std::ofstream(path) << text;
        return path;
    }
    static std::string user_id(const std::filesystem::path& path) { return "user:" + path.string(); }

    // Runs the queue to its end, applying results as frames would; false when it does not finish.
    bool settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Loops while a job runs or commands remain; a gated task that is never released runs into
        // the 20-second deadline and yields false.
        while (editor->job || !editor->commands.empty()) {
            if (editor->job && editor->job->finished()) {
                editor->collect_background();
            } else if (!editor->job) {
                editor->start_next();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    }
    // Tasks wait while the gate is closed (to pile up commands behind a running one).
    void gate_tasks() {
        gate_open = false;
        // The replacement runs on the worker thread and reads gate_open from there, which is why
        // the flag is atomic.
        editor->worker.run = [this](const std::filesystem::path& folder, const editor::Command& command,
                                    std::shared_ptr<const library::Library> library, editor::ChooserControl& chooser) {
            while (!gate_open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return editor::run_task(folder, command, std::move(library), chooser);
        };
    }
    void fill_slots(std::initializer_list<std::size_t> slots) {
        for (std::size_t slot : slots) ASSERT_TRUE(shared->assign_prepared(slot, harmel_core::default_scale()));
    }
    std::string factory_id(std::size_t i) const { return editor->library->entries().at(i).id; }
    // Reads a snapshot of the project and reports "(empty)" for a slot that holds no scale.
    std::string slot_name(std::size_t i) {
        const auto project = shared->snapshot();
        return project.slots.at(i) ? project.slots[i]->display_name : std::string("(empty)");
    }

    // One editor frame, then `body` in a window of its own over it.
    void host_frame(const std::function<void()>& body) {
        // The editor draws first, so the host window lands on top of it; EndFrame without Render
        // is enough for input and layout checks.
        ImGui::SetCurrentContext(&ui.context());
        ImGui::NewFrame();
        editor->ui();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 340));
        ImGui::Begin("set-host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::EndFrame();
    }
    // The Set panel at (10, 10), 240 wide, its list 276 high: row i spans y 10 + 28i to 35 + 28i.
    void panel_frame() {
        host_frame([&] { editor->set_panel(velto_ui::layout::Rect{ImVec2(10, 10), ImVec2(250, 310)}, 300.0f); });
    }
    // The default offset of 12.5 is the middle of a 25-high row: row_y(2) = 10 + 56 + 12.5 = 78.5.
    static float row_y(std::size_t row, float within = 12.5f) { return 10.0f + 28.0f * static_cast<float>(row) + within; }

    std::filesystem::path root;
    ImGuiHarness ui;
    std::shared_ptr<harmel_core::Shared> shared;
    std::shared_ptr<HarmelParams> params;
    std::shared_ptr<CallbackHost> host_context;
    std::unique_ptr<editor::Editor> editor;
    // Starts open, so tests that never call gate_tasks run their tasks unhindered.
    std::atomic<bool> gate_open{true};
};

} // namespace harmel::test
