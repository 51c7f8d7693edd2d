// Fuzzes the preferences reader: any bytes give preferences or an error text, never a crash; what
// loads saves to text that loads back to the same preferences.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/preferences.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = harmel::preferences::Preferences::parse(text);
    if (!parsed) {
        if (parsed.error().empty()) std::abort();
        return 0;
    }
    auto saved = parsed->to_text();
    if (!saved) return 0; // a folder that is not UTF-8 cannot be saved
    auto again = harmel::preferences::Preferences::parse(*saved);
    if (!again || !(*again == *parsed)) std::abort();
    return 0;
}
