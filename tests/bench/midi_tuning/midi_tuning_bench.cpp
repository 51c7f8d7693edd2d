// Speed of the MIDI tuning messages: a bulk dump from 128 frequencies, the note changes between two
// tables (every note differs: the largest case), and one produce-and-take round of the output.
#include "harmel_core/midi_tuning_output.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace harmel_core::midi_tuning;

Frequencies table(double offset) {
    Frequencies hz{};
    for (std::size_t i = 0; i < NOTE_COUNT; ++i)
        hz[i] = 440.0 * std::exp2((static_cast<double>(i) * 1.013 + offset - 69.0) / 12.0);
    return hz;
}

} // namespace

static void BM_BulkDumpFrom128Frequencies(benchmark::State& state) {
    const Frequencies hz = table(0.0);
    EncodedTable encoded;
    Messages out;
    for (auto _ : state) {
        encode_table(hz, encoded);
        bulk_dump(encoded, "Bohlen-Pierce", {ALL_DEVICES, 0}, out);
        benchmark::DoNotOptimize(out.bytes.data());
    }
}
BENCHMARK(BM_BulkDumpFrom128Frequencies);

static void BM_NoteChangesBetweenTwoTables(benchmark::State& state) {
    EncodedTable from;
    encode_table(table(0.0), from);
    const Frequencies next = table(0.01);
    EncodedTable to;
    Messages out;
    for (auto _ : state) {
        encode_table(next, to);
        benchmark::DoNotOptimize(note_changes(from, to, {ALL_DEVICES, 0}, out));
    }
}
BENCHMARK(BM_NoteChangesBetweenTwoTables);

// The audio thread's part alone: copying a waiting pair of messages out of the handoff.
static void BM_TakeWaitingMessages(benchmark::State& state) {
    Output output;
    output.set_setting({Mode::NoteChanges, {}});
    Messages out;
    double offset = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        offset += 0.01;
        output.produce(table(offset), "glide", 1.0);
        output.produce(table(offset), "glide", 1.0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(output.take(out));
    }
}
BENCHMARK(BM_TakeWaitingMessages);
