// The largest project a host can hand us in practice: 32 slots, each a 4096-note scale.
// Decoding prepares all 32 scales; writing produces the compact JSON stored in the host's project.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "harmel_core/state.hpp"

namespace {

// Fills every slot with a generated 4096-step scale, so decoding has as much preparing to do as
// possible.
harmel_core::Project large_project() {
    harmel_core::Project project = harmel_core::Project::default_project();
    for (std::size_t slot = 0; slot < harmel_core::SLOT_COUNT; ++slot) {
        harmel_core::Preset preset;
        preset.display_name = "4096 EDO " + std::to_string(slot);
        // The slot number in the name keeps the presets apart. A period of 1200 plus the slot
        // number in cents makes each scale different: slot 3 has step k at k·1203/4096 cents.
        std::string scl = "! generated\n" + preset.display_name + "\n4096\n";
        char line[64];
        for (int k = 1; k <= 4096; ++k) {
            // Twelve decimals make each step a long line, which adds to the text to store and
            // parse.
            std::snprintf(line, sizeof line, "%.12f\n", k * (1200.0 + static_cast<double>(slot)) / 4096.0);
            scl += line;
        }
        preset.scl_text = std::move(scl);
        preset.tags = {"large", "equal"};
        project.slots[slot] = std::move(preset);
    }
    // Sets all 32 bits, so no slot is left out as unallocated.
    project.allocated_slots = 0xFFFFFFFFu;
    project.scale_set = true;
    return project;
}

void BM_DecodeAndValidate32x4096(benchmark::State& state) {
    // The JSON is written once outside the loop, so only decoding and validation are timed.
    const std::string json = large_project().to_json();
    for (auto _ : state) {
        auto decoded = harmel_core::ValidatedProject::decode(json);
        if (!decoded) state.SkipWithError(decoded.error().c_str());
        benchmark::DoNotOptimize(decoded);
    }
    // The byte count relates the time to the size of the input.
    state.counters["bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_DecodeAndValidate32x4096)->Unit(benchmark::kMillisecond);

void BM_Write32x4096(benchmark::State& state) {
    const harmel_core::Project project = large_project();
    for (auto _ : state) {
        std::string json = project.to_json();
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_Write32x4096)->Unit(benchmark::kMillisecond);

} // namespace
