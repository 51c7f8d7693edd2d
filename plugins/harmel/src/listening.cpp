/*
 * Reads the factory document's records as listening entries, each a preset plus its required
 * listening hint, and finds the entry matching a given preset. The list is parsed once per
 * process, on the first FACTORY.get(), into a function-local static that is never changed
 * afterwards. factory() scans that list and returns a pointer into it, so the pointer stays valid
 * for the rest of the process.
 */
#include "listening.hpp"

#include <mutex>

#include <harmel_core/json_reader.hpp>

#include "factory.hpp"

namespace harmel::listening {

// Parsing stops at the first refused item, because later items are skipped once error is set, and
// that error replaces the whole result. A record is refused when it has no "listening_hint" or
// when its hint is not a string.
std::expected<std::vector<FactoryEntry>, std::string> parse_entries(std::string_view text) {
    auto parsed = harmel_core::json::Document::parse(text);
    if (!parsed) return std::unexpected(parsed.error());
    auto root = parsed->root();
    if (!root.is_array()) return std::unexpected(root.type_error("a sequence"));
    std::vector<FactoryEntry> entries;
    std::string error;
    root.for_each_item([&](const harmel_core::json::Value& item) {
        if (!error.empty()) return;
        auto preset = harmel_core::Preset::from_json_value(item);
        if (!preset) {
            error = preset.error();
            return;
        }
        FactoryEntry entry{std::move(*preset), {}};
        harmel_core::json::FieldReader fields(item, {"listening_hint"});
        auto read = fields.read([&](std::size_t, const harmel_core::json::Value& value) -> std::expected<void, std::string> {
            auto hint = value.get_string();
            if (!hint) return std::unexpected(hint.error());
            entry.listening_hint = std::move(*hint);
            return {};
        });
        if (!read) error = read.error();
        else if (!fields.seen(0)) error = fields.missing(0);
        else entries.push_back(std::move(entry));
    });
    if (!error.empty()) return std::unexpected(error);
    return entries;
}

// call_once makes concurrent first callers wait for a single parse. A failure is handed to
// factory::fatal instead of being returned, so callers always get the full list.
const std::vector<FactoryEntry>& FactoryList::get() const {
    static std::once_flag once;
    static std::vector<FactoryEntry> entries;
    std::call_once(once, [] {
        auto parsed = parse_entries(factory::document());
        if (!parsed) factory::fatal("validated factory scales and listening ideas");
        entries = std::move(*parsed);
    });
    return entries;
}

// Two presets match when their scl and kbm texts are equal and their origin agrees: by source_id
// when the given preset has one, otherwise by display name. The first match in document order
// wins, and nullptr means none matched.
const FactoryEntry* factory(const harmel_core::Preset& preset) {
    for (const auto& entry : FACTORY.get()) {
        const auto& record = entry.preset;
        bool same_origin = preset.source_id ? record.source_id == preset.source_id
                                            : record.display_name == preset.display_name;
        if (same_origin && record.scl_text == preset.scl_text && record.kbm_text == preset.kbm_text) return &entry;
    }
    return nullptr;
}

} // namespace harmel::listening
