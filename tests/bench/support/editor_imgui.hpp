#pragma once
// An ImGui context at the editor's base size (420 x 350 points), set up by the editor and its font atlas
// built, without a GPU: frames run NewFrame to Render, so the draw lists are built as in the window.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "harmel_params.hpp"

namespace harmel::bench {

// The editor on a runtime behind the host bridge, its preferences in a folder of the benchmark's own
// (`name` under the temporary directory), which goes when the editor does.
struct BridgedEditor {
    explicit BridgedEditor(const std::string& name)
        : folder(made(std::filesystem::temp_directory_path() / name)),
          editor(shared, HostRef(std::make_shared<EditorBridge>(shared, params)), {folder / "preferences.json", false}) {}
    ~BridgedEditor() { std::filesystem::remove_all(folder); }
    BridgedEditor(const BridgedEditor&) = delete;
    BridgedEditor& operator=(const BridgedEditor&) = delete;

    std::filesystem::path folder;
    std::shared_ptr<harmel_core::Shared> shared = harmel_core::Shared::create();
    std::shared_ptr<HarmelParams> params = std::make_shared<HarmelParams>(shared);
    editor::Editor editor;

private:
    static std::filesystem::path made(std::filesystem::path path) {
        std::filesystem::create_directories(path);
        return path;
    }
};

class EditorImGui {
public:
    // `pointer` rests where the benchmark wants hover paths to run.
    EditorImGui(editor::Editor& editor, ImVec2 pointer) {
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(420, 350);
        io.DeltaTime = 1.0f / 30.0f;
        editor.setup(*context_);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.MousePos = pointer;
    }
    ~EditorImGui() { ImGui::DestroyContext(context_); }
    EditorImGui(const EditorImGui&) = delete;
    EditorImGui& operator=(const EditorImGui&) = delete;

    // The editor's whole frame, its draw lists built.
    static void frame(editor::Editor& editor) {
        ImGui::NewFrame();
        editor.ui();
        ImGui::Render();
    }

private:
    ImGuiContext* context_ = nullptr;
};

} // namespace harmel::bench
