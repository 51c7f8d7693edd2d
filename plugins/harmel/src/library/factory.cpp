/*
 * Reads the factory scale list linked into the binary, leaving the shared preset parsing to
 * parse_preset_records and adding only the boolean "favorite" field to each record. records()
 * aborts the process through fatal when the built-in document fails to parse or any preset lacks a
 * source id, so every returned record has an id.
 */
#include "library/factory.hpp"

#include <cstdio>
#include <cstdlib>

#include "library/preset_records.hpp"

extern const unsigned char harmel_factory_json[];
extern const std::size_t harmel_factory_json_size;

namespace harmel::factory {

std::string_view document() {
    return {reinterpret_cast<const char*>(harmel_factory_json), harmel_factory_json_size};
}

std::expected<std::vector<FactoryRecord>, std::string> parse_records(std::string_view text) {
    return parse_preset_records<FactoryRecord>(
        text, "favorite",
        [](const harmel_core::json::Value& value, FactoryRecord& record) -> std::expected<void, std::string> {
            auto flag = value.get_bool();
            if (!flag) return std::unexpected(flag.error());
            record.favorite = *flag;
            return {};
        });
}

std::vector<FactoryRecord> records() {
    auto parsed = parse_records(document());
    if (!parsed) fatal("validated factory metadata");
    for (const auto& record : *parsed) {
        if (!record.preset.source_id) fatal("validated factory metadata");
    }
    return std::move(*parsed);
}

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

} // namespace harmel::factory
