// Time from the host's gui create call to the first frame the X server shows, for Harmel's editor
// opened through CLAP (create, set_parent, show, then the host timer until the main area carries the
// panel colour). Run under Xvfb: xvfb-run -a build/<dir>/tests/bench/editor/editor_open_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "clap_host.hpp"
#include "x11_capture.hpp"

namespace {

bool shows_panel(gui_test::Display& x, std::uintptr_t parent) {
    auto image = x.capture(parent);
    if (!image) return false;
    const auto c = image->at(30, 120);
    return gui_test::distance(c, gui_test::rgb_hex(0x202220)) <= 2 || gui_test::distance(c, gui_test::rgb_hex(0xF6F6F2)) <= 2;
}

void BM_EditorCreateToFirstFrame(benchmark::State& state) {
    gui_test::Display x;
    if (!x.ok()) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    const auto home = std::filesystem::temp_directory_path() / ("harmel-bench-" + std::to_string(::getpid()));
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("HARMEL_MTS_LIBRARY", (home / "none.so").c_str(), 1);
    auto library = clap_standalone::Library::load(HARMEL_PLUGIN_PATH);
    if (!library) {
        state.SkipWithError(library.error().c_str());
        return;
    }
    auto instance = (*library)->create(*library);
    if (!instance) {
        state.SkipWithError(instance.error().c_str());
        return;
    }
    auto& plugin = **instance;
    for (auto _ : state) {
        state.PauseTiming();
        const auto parent = x.create_parent(420, 350);
        state.ResumeTiming();
        if (!plugin.open_editor(parent)) {
            state.SkipWithError("editor did not open");
            break;
        }
        const bool drawn = gui_test::pump_until([&] { plugin.pump(); }, [&] { return shows_panel(x, parent); }, 5.0);
        state.PauseTiming();
        if (!drawn) state.SkipWithError("no frame within 5 s");
        plugin.close_editor();
        x.destroy(parent);
        state.ResumeTiming();
        if (!drawn) break;
    }
    instance->reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_EditorCreateToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
