// CPU time of one editor frame with the scale editor open on an unchanged 4096-note draft: NewFrame,
// the editor's whole frame and ImGui::Render (building the draw lists), without the GPU. The draft was
// validated once before timing; every timed frame must find it unchanged and reuse that result.
#include <filesystem>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "editor/scale_edit_model.hpp"
#include "editor_imgui.hpp"
#include "harmel_params.hpp"

namespace {

void run(benchmark::State& state, bool audition, std::size_t page) {
    const auto folder = std::filesystem::temp_directory_path() / "harmel-scale-editor-bench";
    std::filesystem::create_directories(folder);
    auto shared = harmel_core::Shared::create();
    auto params = std::make_shared<harmel::HarmelParams>(shared);
    harmel::HostRef host(std::make_shared<harmel::EditorBridge>(shared, params));
    harmel::editor::Editor editor(shared, host, {folder / "preferences.json", false});

    harmel::bench::EditorImGui imgui(editor, ImVec2(200, 150)); // over the grid, so hover paths run

    editor.draft = harmel::editor::open_scale_edit(harmel_core::default_scale(), 0, false);
    if (!editor.draft->draft.equal_divisions(harmel_core::MAX_NOTES, 1200.0)) state.SkipWithError("draft");
    editor.draft->page = page;
    if (audition) {
        editor.draft->audition_on = true;
        shared->set_auditioning(true);
    }
    const auto frame = [&] { harmel::bench::EditorImGui::frame(editor); };
    for (int i = 0; i < 3; ++i) frame(); // validation and first-use work happen here

    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    if (!editor.draft || editor.draft->history.can_undo()) state.SkipWithError("the draft changed while timed");
    std::filesystem::remove_all(folder);
}

void BM_ScaleEditorFrame(benchmark::State& state) { run(state, false, 0); }
void BM_ScaleEditorFrameLastPageAuditioning(benchmark::State& state) { run(state, true, 170); }

BENCHMARK(BM_ScaleEditorFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScaleEditorFrameLastPageAuditioning)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
