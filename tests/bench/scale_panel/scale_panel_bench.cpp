// CPU time of one frame of the scale panel with its circle diagram for a 4096-note scale: NewFrame, the
// editor's frame (header, panel, footer) and ImGui::Render building the draw lists, without a GPU. The
// pointer rests on the diagram, so the hover test runs over every note.
#include <filesystem>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "editor_imgui.hpp"
#include "scale_texts.hpp"

namespace {

using namespace harmel;

void run(benchmark::State& state, bool library_open, ImVec2 pointer) {
    const auto folder = std::filesystem::temp_directory_path() / "harmel-scale-panel-bench";
    std::filesystem::create_directories(folder);
    auto shared = harmel_core::Shared::create();
    const auto slot =
        shared->append_prepared(test::validated("4096 EDO", test::equal_text(4096, "2/1", 1200.0)));
    if (!slot) {
        state.SkipWithError(slot.error().c_str());
        return;
    }
    editor::Editor editor(shared, HostRef{}, {folder / "preferences.json", false});
    editor.view_target = editor_model::SlotTarget{static_cast<unsigned>(*slot)};
    editor.preferences.view.browser_open = library_open;

    bench::EditorImGui imgui(editor, pointer);

    for (auto _ : state) {
        bench::EditorImGui::frame(editor);
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    std::filesystem::remove_all(folder);
}

// The large diagram (160 points) of the full-width panel, pointer on a spoke right of the centre.
void BM_ScalePanelLarge4096(benchmark::State& state) {
    run(state, false, ImVec2(104 + 45, 181));
}
// The details column's diagram (56 points) beside the library area, pointer on it.
void BM_ScalePanelDetails4096(benchmark::State& state) {
    run(state, true, ImVec2(330, 150));
}

BENCHMARK(BM_ScalePanelLarge4096)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScalePanelDetails4096)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
