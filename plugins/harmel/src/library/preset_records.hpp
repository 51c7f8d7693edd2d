#pragma once
// The factory document's one reader: a sequence of records, each a preset plus one required key of
// its own. The library and the listening view each read a different key of the same records.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <harmel_core/json_reader.hpp>
#include <harmel_core/tuning.hpp>

namespace harmel::factory {

// `Record` is {preset, extra}; `read_extra(value, record)` fills the extra member from `key`'s value or
// returns why it is refused. Keys that are neither the preset's nor `key` are ignored; the first error wins.
template <typename Record, typename ReadExtra>
std::expected<std::vector<Record>, std::string> parse_preset_records(std::string_view text, std::string_view key,
                                                                     ReadExtra read_extra) {
    auto parsed = harmel_core::json::Document::parse(text);
    if (!parsed) return std::unexpected(parsed.error());
    auto root = parsed->root();
    if (!root.is_array()) return std::unexpected(root.type_error("a sequence"));
    std::vector<Record> records;
    std::string error;
    root.for_each_item([&](const harmel_core::json::Value& item) {
        if (!error.empty()) return;
        auto preset = harmel_core::Preset::from_json_value(item);
        if (!preset) {
            error = preset.error();
            return;
        }
        Record record{std::move(*preset), {}};
        harmel_core::json::FieldReader fields(item, {key});
        auto read = fields.read([&](std::size_t, const harmel_core::json::Value& value) -> std::expected<void, std::string> {
            return read_extra(value, record);
        });
        if (!read) error = read.error();
        else if (!fields.seen(0)) error = fields.missing(0);
        else records.push_back(std::move(record));
    });
    if (!error.empty()) return std::unexpected(error);
    return records;
}

} // namespace harmel::factory
