// Reading a 128-note [Exact Tuning] file (as Harmel writes it, with the [Tuning] section for old
// readers too), and turning it into a preset, with and without preparing it.
#include "harmel_core/interchange.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Writes one frequency per note: note 0 is 8.1757989 Hz, and each note adds its step within the
// octave plus 1200 cents per octave above the first.
std::string meantone_file() {
    const double steps[] = {0, 76.049, 193.157, 310.265, 386.314, 503.422, 579.471, 696.578, 772.627, 889.735,
                            1006.843, 1082.892};
    std::array<double, velto_tuning::tun::NOTE_COUNT> frequencies{};
    for (std::size_t n = 0; n < frequencies.size(); ++n)
        frequencies[n] = 8.1757989156437073336 * std::exp2((steps[n % 12] + 1200.0 * static_cast<double>(n / 12)) / 1200.0);
    return velto_tuning::tun::write("Quarter-comma meantone", frequencies);
}

// Without a period: every note a little off equal temperament.
std::string irregular_file() {
    // Note n sits at 100n + 20·sin(0.37·n²) cents, so each note is within 20 cents of 100n, with
    // no repeating pattern.
    std::string text = "[Exact Tuning]\n";
    for (int n = 0; n < 128; ++n)
        text += "note " + std::to_string(n) + " = " + std::to_string(100.0 * n + 20.0 * std::sin(n * n * 0.37)) + "\n";
    return text;
}

void BM_ReadExactTuning128(benchmark::State& state) {
    const std::string text = meantone_file();
    for (auto _ : state) {
        auto tuning = velto_tuning::tun::read(text, "meantone.tun");
        if (!tuning) state.SkipWithError(tuning.error().c_str());
        benchmark::DoNotOptimize(tuning);
    }
    // Counts the file's bytes per iteration, so the result is a read rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Times only preset_from_tun, or that plus preset->prepare() when `prepare` is set; a failed
// conversion ends the loop, while a failed prepare is reported without stopping it.
void preset(benchmark::State& state, const std::string& text, bool prepare) {
    for (auto _ : state) {
        auto preset = harmel_core::interchange::preset_from_tun(text, "scale.tun");
        if (!preset) {
            state.SkipWithError(preset.error().c_str());
            break;
        }
        if (prepare) {
            auto prepared = preset->prepare();
            if (!prepared) state.SkipWithError(prepared.error().c_str());
            benchmark::DoNotOptimize(prepared);
        }
        benchmark::DoNotOptimize(preset);
    }
}

void BM_PresetFromPeriodicTun(benchmark::State& state) { preset(state, meantone_file(), false); }
void BM_PresetFromIrregularTun(benchmark::State& state) { preset(state, irregular_file(), false); }
void BM_PreparedFromPeriodicTun(benchmark::State& state) { preset(state, meantone_file(), true); }

} // namespace

// These use the library's default unit and a single repetition, unlike the benchmarks in
// bench_prepare.cpp.
BENCHMARK(BM_ReadExactTuning128);
BENCHMARK(BM_PresetFromPeriodicTun);
BENCHMARK(BM_PresetFromIrregularTun);
BENCHMARK(BM_PreparedFromPeriodicTun);
