#pragma once
// An ImGui context at the editor's base size (420 x 350 points), set up by the editor and its font atlas
// built, without a GPU: frames run NewFrame to Render, so the draw lists are built as in the window.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"

namespace harmel::bench {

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
