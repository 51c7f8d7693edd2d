// CPU time of one editor frame without the GPU: NewFrame, the editor's whole frame and ImGui::Render
// (building the draw lists), on a running runtime with the default project.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "editor_imgui.hpp"

namespace {

void BM_EditorFrame(benchmark::State& state) {
    harmel::bench::BridgedEditor rig("harmel-editor-frame-bench");
    harmel::editor::Editor& editor = rig.editor;

    harmel::bench::EditorImGui imgui(editor, ImVec2(200, 338)); // over the footer, so hover paths run

    for (auto _ : state) {
        harmel::bench::EditorImGui::frame(editor);
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
