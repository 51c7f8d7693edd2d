// Any bytes: the mapping reader returns a mapping or throws TuningError, nothing else.
#include "velto_tuning/tunings.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
        const Tunings::KeyboardMapping mapping = Tunings::readKBMStream(input);
        if (mapping.keys.size() != static_cast<std::size_t>(mapping.map_size)) __builtin_trap();
    } catch (const Tunings::TuningError&) {
    }
    return 0;
}
