// CPU time of the Library view over 5,000 user scales without the GPU: the panel drawn into a root
// window and ImGui::Render building the draw lists. One keystroke re-filters the list; an idle frame
// draws it unchanged.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/editor.hpp"
#include "editor_imgui.hpp"

namespace {

constexpr int USER_SCALES = 5000;

struct Rig {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "harmel-library-browser-bench";
    std::shared_ptr<harmel_core::Shared> shared = harmel_core::Shared::create();
    std::unique_ptr<harmel::editor::Editor> editor;
    std::unique_ptr<harmel::bench::EditorImGui> imgui;

    Rig() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "scales");
        for (int i = 0; i < USER_SCALES; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "scale-%04d", i);
            std::ofstream(folder / "scales" / (std::string(name) + ".scl")) << "! " << name << ".scl\n"
                                                                            << name << " steps\n 1\n 2/1\n";
        }
        editor = std::make_unique<harmel::editor::Editor>(
            shared, harmel::HostRef{}, harmel::editor::Editor::Options{folder / "preferences.json", false});
        harmel::library::Library library = harmel::library::Library::factory();
        if (!library.rescan(folder / "scales")) std::abort();
        editor->library = std::make_shared<const harmel::library::Library>(std::move(library));
        editor->preferences.view.browser_open = true;

        // The pointer rests over the list, so the hover paths run.
        imgui = std::make_unique<harmel::bench::EditorImGui>(*editor, ImVec2(120, 150));
    }
    ~Rig() {
        editor.reset();
        imgui.reset();
        std::filesystem::remove_all(folder);
    }

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        editor->library_panel(velto_ui::layout::Rect{ImVec2(12, 40), ImVec2(260, 330)}, 290.0f);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
};

void BM_LibrarySearchKeystroke(benchmark::State& state) {
    Rig rig;
    rig.frame();
    // Typing and deleting the last letter of a query that matches a tenth of the user scales.
    bool longer = false;
    for (auto _ : state) {
        rig.editor->search_text = longer ? "scale-1" : "scale-12";
        longer = !longer;
        rig.frame();
    }
}
BENCHMARK(BM_LibrarySearchKeystroke)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The library's own search, for comparison with the keystroke above.
void BM_LibrarySearchAlone(benchmark::State& state) {
    Rig rig;
    bool longer = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.editor->library->search(longer ? "scale-1" : "scale-12").size());
        longer = !longer;
    }
}
BENCHMARK(BM_LibrarySearchAlone)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LibraryIdleFrame(benchmark::State& state) {
    Rig rig;
    rig.frame();
    for (auto _ : state)
        rig.frame();
}
BENCHMARK(BM_LibraryIdleFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Idle while a query is typed: the search is not run again.
void BM_LibraryIdleFrameWithQuery(benchmark::State& state) {
    Rig rig;
    rig.editor->search_text = "scale-1";
    rig.frame();
    for (auto _ : state) rig.frame();
}
BENCHMARK(BM_LibraryIdleFrameWithQuery)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
