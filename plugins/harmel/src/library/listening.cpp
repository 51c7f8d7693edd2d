/*
 * Parses the embedded factory document into presets that each carry a required listening hint. The
 * parsed list is kept in a process-wide static that is built once under std::call_once. A preset
 * is mapped back to its record by comparing its origin and its scale texts.
 */
#include "library/listening.hpp"

#include <mutex>

#include "library/factory.hpp"
#include "library/preset_records.hpp"

namespace harmel::listening {

std::expected<std::vector<FactoryEntry>, std::string> parse_entries(std::string_view text) {
    return factory::parse_preset_records<FactoryEntry>(
        text, "listening_hint",
        [](const harmel_core::json::Value& value, FactoryEntry& entry) -> std::expected<void, std::string> {
            auto hint = value.get_string();
            if (!hint) return std::unexpected(hint.error());
            entry.listening_hint = std::move(*hint);
            return {};
        });
}

const std::vector<FactoryEntry>& FactoryList::get() const {
    static std::once_flag once;
    static std::vector<FactoryEntry> entries;
    // Concurrent first callers wait while one of them parses; every later call returns the same
    // vector.
    std::call_once(once, [] {
        auto parsed = parse_entries(factory::document());
        if (!parsed) factory::fatal("validated factory scales and listening ideas");
        entries = std::move(*parsed);
    });
    return entries;
}

const FactoryEntry* factory(const harmel_core::Preset& preset) {
    for (const auto& entry : FACTORY.get()) {
        const auto& record = entry.preset;
        // With a source_id, display names are not compared at all; without one, the names alone
        // decide the origin before the texts are checked.
        bool same_origin = preset.source_id ? record.source_id == preset.source_id
                                            : record.display_name == preset.display_name;
        if (same_origin && record.scl_text == preset.scl_text && record.kbm_text == preset.kbm_text) return &entry;
    }
    return nullptr;
}

} // namespace harmel::listening
