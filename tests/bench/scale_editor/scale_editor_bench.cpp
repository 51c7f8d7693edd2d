// CPU time of one editor frame with the scale editor open on an unchanged 4096-note draft: NewFrame,
// the editor's whole frame and ImGui::Render (building the draw lists), without the GPU. The draft was
// validated once before timing; every timed frame must find it unchanged and reuse that result. The
// ratio drafts show every note as a ratio ("4097/4096" ... "8192/4096").

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "editor/scale_edit_model.hpp"
#include "editor_imgui.hpp"

namespace {

harmel_core::ValidatedScale harmonic_ratios() {
    harmel_core::Preset preset;
    preset.display_name = "4096 harmonics";
    preset.scl_text = "! harmonics.scl\n4096 harmonics\n4096\n";
    for (int k = 1; k <= 4096; ++k)
        preset.scl_text += " " + std::to_string(4096 + k) + "/4096\n";
    return *harmel_core::ValidatedScale::create(preset);
}

void run(benchmark::State& state, bool audition, std::size_t page, bool ratios = false) {
    harmel::bench::BridgedEditor rig("harmel-scale-editor-bench");
    harmel::editor::Editor& editor = rig.editor;

    harmel::bench::EditorImGui imgui(editor, ImVec2(200, 150)); // over the grid, so hover paths run

    if (ratios) {
        editor.draft = harmel::editor::open_scale_edit(harmonic_ratios(), 0, false);
        if (editor.draft->draft.note_text(0) == nullptr) state.SkipWithError("ratio texts");
    } else {
        editor.draft = harmel::editor::open_scale_edit(harmel_core::default_scale(), 0, false);
        if (!editor.draft->draft.equal_divisions(harmel_core::MAX_NOTES, 1200.0))
            state.SkipWithError("draft");
    }
    editor.draft->page = page;
    if (audition) {
        editor.draft->audition_on = true;
        rig.shared->set_auditioning(true);
    }
    const auto frame = [&] { harmel::bench::EditorImGui::frame(editor); };
    for (int i = 0; i < 3; ++i) frame(); // validation and first-use work happen here

    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    if (!editor.draft || editor.draft->history.can_undo()) state.SkipWithError("the draft changed while timed");
}

void BM_ScaleEditorFrame(benchmark::State& state) { run(state, false, 0); }
void BM_ScaleEditorFrameLastPageAuditioning(benchmark::State& state) { run(state, true, 170); }
void BM_ScaleEditorFrameRatios(benchmark::State& state) {
    run(state, false, 0, true);
}
void BM_ScaleEditorFrameRatiosLastPageAuditioning(benchmark::State& state) {
    run(state, true, 170, true);
}

BENCHMARK(BM_ScaleEditorFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScaleEditorFrameLastPageAuditioning)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScaleEditorFrameRatios)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScaleEditorFrameRatiosLastPageAuditioning)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
