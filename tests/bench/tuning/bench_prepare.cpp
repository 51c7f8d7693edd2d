// Preparation speed: an ordinary scale, the largest scale allowed, and a 1 MiB file of mostly comments.
#include "velto_tuning/prepare.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Builds a Scala text with the note count on its own line, then one cents line per degree at
// i·1200/notes; for notes = 12 the lines run " 100.00000" to " 1200.00000", so the last line is
// the 1200-cent period.
std::string equal_scale(int notes) {
    std::string text = "! bench.scl\n!\nEqual division\n " + std::to_string(notes) + "\n!\n";
    for (int i = 1; i <= notes; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, " %.5f\n", 1200.0 * i / notes);
        text += line;
    }
    return text;
}

// Twelve tones spread through 1 MiB of comment lines, as in heavily annotated archive files.
std::string comment_heavy_scale() {
    // The fixture is padded to exactly this many bytes, and the check in
    // BM_PrepareCommentHeavy1MiB relies on that.
    const std::size_t size = 1048576;
    std::string text = "! archive.scl\n!\nAnnotated twelve-tone scale\n 12\n";
    const std::string comment = "! " + std::string(76, 'c') + "\n";
    int tone = 1;
    // Stops while at least 16 bytes are left, so the final padding line never has a negative
    // length.
    while (text.size() + comment.size() + 16 < size) {
        text += comment;
        // Tone k goes in once the text passes k·(size/13) bytes (80659 per step), so the twelve
        // tones are spread evenly among the comments.
        if (tone <= 12 && text.size() > static_cast<std::size_t>(tone) * (size / 13)) {
            text += " " + std::to_string(tone * 100) + ".0\n";
            ++tone;
        }
    }
    while (tone <= 12)
        text += " " + std::to_string(tone++ * 100) + ".0\n";
    // One '!' line fills what is left, so the text ends on a newline at exactly the target size.
    text += std::string(size - text.size() - 1, '!') + "\n";
    return text;
}

// A failed prepare is reported once and ends the loop, so the run is not timed over failing calls.
void run(benchmark::State& state, const std::string& scl) {
    for (auto _ : state) {
        auto prepared = velto_tuning::prepare(scl, std::nullopt);
        if (!prepared) {
            state.SkipWithError(prepared.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(prepared);
    }
    // Counts the whole text for each iteration, so the throughput shows how prepare scales with
    // input size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scl.size()));
}

void BM_Prepare12EdoNoMapping(benchmark::State& state) {
    run(state, equal_scale(12));
}
void BM_Prepare4096Notes(benchmark::State& state) {
    run(state, equal_scale(4096));
}
void BM_PrepareCommentHeavy1MiB(benchmark::State& state) {
    const std::string scl = comment_heavy_scale();
    if (scl.size() != 1048576) state.SkipWithError("fixture is not 1 MiB");
    run(state, scl);
}

} // namespace

BENCHMARK(BM_Prepare12EdoNoMapping)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Prepare4096Notes)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PrepareCommentHeavy1MiB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
