// Runtime speed: one publication cycle and one master update with an unchanged tuning.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "harmel_core/runtime.hpp"
#include "mts_double_control.hpp"

namespace {

// Publication plus master update (the runtime thread's whole cycle) on a steady tuning.
void BM_PublicationCycleUnchanged(benchmark::State& state) {
    mts_double::Control control(MTS_DOUBLE_PATH);
    control.reset();
    harmel_core::Shared shared;
    harmel_core::mts::Master master(harmel_core::mts::Native::load_from(MTS_DOUBLE_PATH));
    harmel_core::Publication publication;
    shared.cycle(master, publication, 0.005); // registers and publishes once
    for (auto _ : state) {
        benchmark::DoNotOptimize(shared.cycle(master, publication, 0.005));
    }
    if (control.count("MTS_SetNoteTunings") != 1) state.SkipWithError("the steady tuning was written again");
}
BENCHMARK(BM_PublicationCycleUnchanged)->Repetitions(5)->ReportAggregatesOnly(true);

// Shared::publication alone (lock, morph step, mailbox read, 128 exponentials).
void BM_PublicationOnly(benchmark::State& state) {
    harmel_core::Shared shared;
    harmel_core::Publication publication;
    for (auto _ : state) {
        shared.publication(0.005, publication);
        benchmark::DoNotOptimize(publication.frequencies.data());
    }
}
BENCHMARK(BM_PublicationOnly)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_UpdateRequestedUnchanged(benchmark::State& state) {
    mts_double::Control control(MTS_DOUBLE_PATH);
    control.reset();
    harmel_core::mts::Master master(harmel_core::mts::Native::load_from(MTS_DOUBLE_PATH));
    harmel_core::Shared shared;
    const auto publication = shared.publication(0.0);
    master.update_requested(true, publication.frequencies, publication.name, false, publication.period_ratio);
    for (auto _ : state) {
        benchmark::DoNotOptimize(master.update_requested(true, publication.frequencies, publication.name, false,
                                                         publication.period_ratio));
    }
}
BENCHMARK(BM_UpdateRequestedUnchanged)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
