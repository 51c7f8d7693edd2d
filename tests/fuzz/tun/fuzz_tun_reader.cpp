// Any bytes: the .tun reader returns 128 playable notes or an error naming the file; a preset made
// from what it read reproduces every note whenever it prepares.
#include "harmel_core/interchange.hpp"
#include "velto_tuning/utf8.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto tuning = velto_tuning::tun::read(text, "fuzz.tun");
    if (!tuning) {
        if (!tuning.error().starts_with("fuzz.tun")) __builtin_trap();
        if (velto_tuning::utf8::first_invalid(tuning.error()) != std::string_view::npos) __builtin_trap();
        return 0;
    }
    for (std::size_t n = 0; n < velto_tuning::tun::NOTE_COUNT; ++n) {
        const double f = tuning->frequency(n);
        if (!std::isfinite(f) || f <= 0.0) __builtin_trap();
    }
    const auto preset = harmel_core::interchange::preset_from_tuning(*tuning, "fuzz.tun");
    const auto prepared = preset.prepare();
    if (!prepared) return 0;
    const auto heard = harmel_core::interchange::source_frequencies(*prepared);
    for (std::size_t n = 0; n < heard.size(); ++n) {
        if (!(std::abs(heard[n] / tuning->frequency(n) - 1.0) <= 1e-9)) __builtin_trap();
    }
    return 0;
}
