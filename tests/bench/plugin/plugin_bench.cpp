// Speed of the host-facing paths of the built binary.
#include "clap_host.hpp"
#include "library.hpp"
#include "stereo_block.hpp"
#include "test_env.hpp"

#include <benchmark/benchmark.h>

using namespace test_host;

static void BM_Process512With8Events(benchmark::State& state) {
    Library library;
    ClapHost host;
    ClapInstance p(library.clap_factory(), "audio.velto.harmel", host);
    const clap_id transpose = p.param_id("Transpose");
    EventList in;
    for (int i = 0; i < 4; ++i) {
        in.add(note(CLAP_EVENT_NOTE_ON, static_cast<uint32_t>(i * 100), static_cast<int16_t>(60 + i), 0.7));
        in.add(param_value(static_cast<uint32_t>(i * 100 + 1), transpose, i));
    }
    StereoBlock block(in);
    for (auto _ : state) benchmark::DoNotOptimize(p.plugin()->process(p.plugin(), &block.proc));
}
BENCHMARK(BM_Process512With8Events);

static void BM_ClapCreateAndInit(benchmark::State& state) {
    Library library;
    ClapHost host;
    const clap_plugin_factory_t* factory = library.clap_factory();
    for (auto _ : state) {
        const clap_plugin_t* plugin = factory->create_plugin(factory, &host.host, "audio.velto.harmel");
        plugin->init(plugin);
        state.PauseTiming();
        plugin->destroy(plugin);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClapCreateAndInit)->Unit(benchmark::kMillisecond);
