/*
 * Reads the factory scale list from a JSON document linked into the binary as a byte array and a
 * separate length. parse_records turns the text into records, each one a preset plus its boolean
 * "favorite" field, and stops at the first item that fails. records() parses the built-in document
 * and aborts the process through fatal when it fails to parse or when any preset lacks a source
 * id, so callers get a list in which every record has an id.
 */
#include "factory.hpp"

#include <cstdio>
#include <cstdlib>

#include <harmel_core/json_reader.hpp>

extern const unsigned char harmel_factory_json[];
extern const std::size_t harmel_factory_json_size;

namespace harmel::factory {

std::string_view document() {
    // The view's length comes from the size symbol, not from a terminator in the bytes.
    return {reinterpret_cast<const char*>(harmel_factory_json), harmel_factory_json_size};
}

std::expected<std::vector<FactoryRecord>, std::string> parse_records(std::string_view text) {
    auto parsed = harmel_core::json::Document::parse(text);
    if (!parsed) return std::unexpected(parsed.error());
    auto root = parsed->root();
    if (!root.is_array()) return std::unexpected(root.type_error("a sequence"));
    std::vector<FactoryRecord> records;
    std::string error;
    root.for_each_item([&](const harmel_core::json::Value& item) {
        // Once an item has failed, every later item is skipped, so the first error is the one
        // returned.
        if (!error.empty()) return;
        auto preset = harmel_core::Preset::from_json_value(item);
        if (!preset) {
            error = preset.error();
            return;
        }
        FactoryRecord record{std::move(*preset), false};
        harmel_core::json::FieldReader fields(item, {"favorite"});
        auto read = fields.read([&](std::size_t, const harmel_core::json::Value& value) -> std::expected<void, std::string> {
            auto flag = value.get_bool();
            if (!flag) return std::unexpected(flag.error());
            record.favorite = *flag;
            return {};
        });
        // A "favorite" that is present but not boolean fails on the first test; an absent one
        // fails on missing(0).
        if (!read) error = read.error();
        else if (!fields.seen(0)) error = fields.missing(0);
        else records.push_back(std::move(record));
    });
    if (!error.empty()) return std::unexpected(error);
    return records;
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
    // The precision argument bounds the output by the view's length, since a string_view need not
    // end in a zero byte.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

} // namespace harmel::factory
