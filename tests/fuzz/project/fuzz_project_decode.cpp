// Feeds arbitrary bytes to the project decoder. Any accepted document must write back to a text that
// decodes again to the same project (the writer and the reader agree).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "harmel_core/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto decoded = harmel_core::ValidatedProject::decode(bytes);
    if (!decoded) {
        if (decoded.error().empty()) std::abort(); // every failure has a text
        return 0;
    }
    const std::string written = decoded->project.to_json();
    auto again = harmel_core::ValidatedProject::decode(written);
    if (!again || !(again->project == decoded->project) || again->project.to_json() != written) std::abort();
    for (std::size_t i = 0; i < harmel_core::SLOT_COUNT; ++i) {
        if (decoded->scales[i].has_value() != decoded->project.slots[i].has_value()) std::abort();
    }
    return 0;
}
