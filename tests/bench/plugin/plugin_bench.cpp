// Speed of the host-facing paths of the built binary.
#include "clap_host.hpp"
#include "library.hpp"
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
    std::vector<float> a(512, 0.1f), b(512, 0.1f), c(512), d(512);
    float* ins[2] = {a.data(), b.data()};
    float* outs[2] = {c.data(), d.data()};
    clap_audio_buffer_t ain{ins, nullptr, 2, 0, 0}, aout{outs, nullptr, 2, 0, 0};
    clap_output_events_t sink{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    clap_process_t proc{};
    proc.steady_time = -1;
    proc.frames_count = 512;
    proc.audio_inputs = &ain;
    proc.audio_outputs = &aout;
    proc.audio_inputs_count = 1;
    proc.audio_outputs_count = 1;
    proc.in_events = &in.in;
    proc.out_events = &sink;
    for (auto _ : state) benchmark::DoNotOptimize(p.plugin()->process(p.plugin(), &proc));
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
