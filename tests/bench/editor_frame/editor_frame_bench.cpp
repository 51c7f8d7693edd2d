// CPU time of one editor frame without the GPU: NewFrame, the editor's whole frame and ImGui::Render
// (building the draw lists), on a running runtime with the default project.
#include <filesystem>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "harmel_params.hpp"

namespace {

void BM_EditorFrame(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "harmel-editor-frame-bench";
    std::filesystem::create_directories(folder);
    auto shared = harmel_core::Shared::create();
    auto params = std::make_shared<harmel::HarmelParams>(shared);
    harmel::HostRef host(std::make_shared<harmel::EditorBridge>(shared, params));
    harmel::editor::Editor editor(shared, host, {folder / "preferences.json", false});

    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(420, 350);
    io.DeltaTime = 1.0f / 30.0f;
    editor.setup(*context);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.MousePos = ImVec2(200, 338); // over the footer, so hover paths run

    for (auto _ : state) {
        ImGui::NewFrame();
        editor.ui();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    ImGui::DestroyContext(context);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
