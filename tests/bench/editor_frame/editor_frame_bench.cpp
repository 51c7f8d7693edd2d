// CPU time of one editor frame without the GPU: NewFrame, the editor's whole frame and ImGui::Render
// (building the draw lists), on a running runtime with the default project.
#include <filesystem>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "editor_imgui.hpp"
#include "harmel_params.hpp"

namespace {

void BM_EditorFrame(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "harmel-editor-frame-bench";
    std::filesystem::create_directories(folder);
    auto shared = harmel_core::Shared::create();
    auto params = std::make_shared<harmel::HarmelParams>(shared);
    harmel::HostRef host(std::make_shared<harmel::EditorBridge>(shared, params));
    harmel::editor::Editor editor(shared, host, {folder / "preferences.json", false});

    harmel::bench::EditorImGui imgui(editor, ImVec2(200, 338)); // over the footer, so hover paths run

    for (auto _ : state) {
        harmel::bench::EditorImGui::frame(editor);
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
