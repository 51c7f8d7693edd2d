// Speed of the host-facing paths of the built binary.
#include "clap_host.hpp"
#include "library.hpp"
#include "stereo_block.hpp"
#include "test_env.hpp"

#include <benchmark/benchmark.h>

using namespace test_host;

// Four note-ons 100 samples apart, each followed one sample later by a transpose change to 0, 1, 2
// or 3.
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
    // The same events go into every processed block.
    StereoBlock block(in);
    for (auto _ : state) benchmark::DoNotOptimize(p.plugin()->process(p.plugin(), &block.proc));
}
BENCHMARK(BM_Process512With8Events);

// The same block with the MIDI tuning output sending note changes: the transpose alternates every
// 64 blocks, so the runtime keeps handing over messages as fast as the pacing lets it.
static void BM_Process512With8EventsMidiOutputOn(benchmark::State& state) {
    Library library;
    ClapHost host;
    ClapInstance p(library.clap_factory(), "audio.velto.harmel", host);
    // Drops the saved chunk's first 8 bytes, so the rest can be edited as JSON text and handed
    // back through clap_chunk.
    std::string json = p.save().substr(8);
    const std::string fields = "\"fields\":{";
    // Inserts the MIDI output field as the first entry of "fields". The trailing comma keeps the
    // entries already there valid, and the value is itself escaped JSON text.
    json.insert(json.find(fields) + fields.size(),
                R"("harmel-midi-output-v1":"{\"mode\":\"notes\",\"device\":127,\"program\":0}",)");
    if (!p.load(clap_chunk(json))) state.SkipWithError("state with the MIDI output refused");
    const clap_id transpose = p.param_id("Transpose");
    EventList low, high;
    for (EventList* in : {&low, &high})
        for (int i = 0; i < 4; ++i) {
            in->add(note(CLAP_EVENT_NOTE_ON, static_cast<uint32_t>(i * 100), static_cast<int16_t>(60 + i), 0.7));
            // The high list transposes by i+5, so switching lists changes the tuning and produces
            // messages.
            in->add(param_value(static_cast<uint32_t>(i * 100 + 1), transpose, in == &low ? i : i + 5));
        }
    StereoBlock a(low), b(high);
    std::size_t blocks = 0;
    for (auto _ : state) {
        // Blocks 0–63 use a, blocks 64–127 use b, then a again, so the transpose changes every 64
        // blocks.
        StereoBlock& block = (blocks++ / 64) % 2 == 0 ? a : b;
        benchmark::DoNotOptimize(p.plugin()->process(p.plugin(), &block.proc));
    }
    // Reports the SysEx counts gathered on both blocks.
    state.counters["sysex"] = static_cast<double>(a.sysex + b.sysex);
}
BENCHMARK(BM_Process512With8EventsMidiOutputOn);

static void BM_ClapCreateAndInit(benchmark::State& state) {
    Library library;
    ClapHost host;
    const clap_plugin_factory_t* factory = library.clap_factory();
    for (auto _ : state) {
        const clap_plugin_t* plugin = factory->create_plugin(factory, &host.host, "audio.velto.harmel");
        plugin->init(plugin);
        // Destroying the instance is left out of the timing; each iteration creates and inits a
        // new one.
        state.PauseTiming();
        plugin->destroy(plugin);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClapCreateAndInit)->Unit(benchmark::kMillisecond);
