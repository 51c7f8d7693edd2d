// Input: one flag byte (bit 0: a mapping is present), then the scale text, a NUL, and the mapping text.
// prepare() never throws, and what it returns is always usable.
#include "velto_tuning/prepare.hpp"
#include "velto_tuning/utf8.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool has_mapping = (data[0] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto split = rest.find('\0');
    const std::string_view scale = rest.substr(0, split);
    std::optional<std::string_view> mapping;
    if (has_mapping) mapping = split == std::string_view::npos ? std::string_view{} : rest.substr(split + 1);

    const auto prepared = velto_tuning::prepare(scale, mapping);
    const velto_tuning::Prepared* result = prepared ? &*prepared : nullptr;
    if (result) {
        if (result->degree_count < 1 || result->degree_count > velto_tuning::MAX_DEGREES) __builtin_trap();
        if (result->degrees.size() != result->degree_count) __builtin_trap();
        for (const double f : result->frequencies) {
            if (!std::isfinite(f) || f <= 0.0 || !std::isfinite(f * 480.0 / 440.0 * 4.0)) __builtin_trap();
        }
        if (!std::isfinite(result->period_ratio) || result->period_ratio <= 0.0) __builtin_trap();
    } else {
        if (velto_tuning::utf8::first_invalid(prepared.error()) != std::string_view::npos) __builtin_trap();
    }
    return 0;
}
