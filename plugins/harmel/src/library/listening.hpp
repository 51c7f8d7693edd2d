#pragma once
// The listening view of the factory collection: each record's preset with its playing suggestion,
// parsed once per process and shared read-only.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <harmel_core/tuning.hpp>

namespace harmel::listening {

struct FactoryEntry {
    harmel_core::Preset preset;
    std::string listening_hint;
};

// Reads a document of records; "listening_hint" is required, keys that are not a preset's are ignored.
std::expected<std::vector<FactoryEntry>, std::string> parse_entries(std::string_view text);

// The process-wide list, parsed from the embedded document on first use (from any thread) and then
// shared for the life of the process. A parse failure stops the program with
// "validated factory scales and listening ideas".
struct FactoryList {
    const std::vector<FactoryEntry>& get() const;
    const std::vector<FactoryEntry>* operator->() const { return &get(); }
    const std::vector<FactoryEntry>& operator*() const { return get(); }
};
inline constexpr FactoryList FACTORY{};

// The record a preset came from: same source_id (or, without one, same display name), identical scale
// text and identical (or equally absent) mapping text. First match in document order; null if none.
const FactoryEntry* factory(const harmel_core::Preset& preset);

} // namespace harmel::listening
