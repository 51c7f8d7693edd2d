// Any bytes: the Scala reader returns a scale or throws TuningError, nothing else.
#include "velto_tuning/tunings.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::istringstream input(text);
        const Tunings::Scale scale = Tunings::readSCLStream(input);
        if (scale.count < 1 || scale.tones.size() != static_cast<std::size_t>(scale.count)) __builtin_trap();
    } catch (const Tunings::TuningError&) {
    }
    try {
        Tunings::toneFromString(text, -1);
    } catch (const Tunings::TuningError&) {
    }
    return 0;
}
