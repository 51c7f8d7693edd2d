/*
 * Writes a state document (version, typed parameter values, text fields) as JSON by hand, with
 * keys in a fixed order, and reads it back with nlohmann::json. Decoding needs both the params and
 * fields objects, skips any parameter entry it cannot read, and rejects the whole document on a
 * field that is not a string.
 */
#include "velto_plugin/framework/state.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace velto_plugin::framework {

std::string format_f32(float value) {
    // Non-finite values become JSON null, which read_param turns back into NaN.
    if (!std::isfinite(value)) return "null";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, ec == std::errc{} ? end : buf);
    // Fixed notation can omit the point; 1.0f prints as "1" and is written "1.0" so it stays a
    // float literal.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

namespace {

std::string quoted(const std::string& text) {
    // Invalid UTF-8 is replaced instead of throwing during dump.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string param_json(const ParamValue& value) {
    switch (value.type) {
    case ParamValue::Type::I32: return "{\"i32\":" + std::to_string(value.i32) + "}";
    case ParamValue::Type::F32: return "{\"f32\":" + format_f32(value.f32) + "}";
    case ParamValue::Type::Bool: return std::string("{\"bool\":") + (value.boolean ? "true" : "false") + "}";
    case ParamValue::Type::String: return "{\"string\":" + quoted(value.string) + "}";
    }
    return "null";
}

std::optional<ParamValue> read_param(const nlohmann::json& entry) {
    // Each entry must be an object with exactly one key naming its type, such as {"i32":5}.
    if (!entry.is_object() || entry.size() != 1) return std::nullopt;
    // The object's own iterator: items() would hand out a proxy that dies with the statement.
    const auto member = entry.begin();
    const std::string& key = member.key();
    const nlohmann::json& v = member.value();
    if (key == "i32") {
        if (!v.is_number_integer()) return std::nullopt;
        // Unsigned values are checked on their own path: 3000000000 exceeds the int32 maximum and
        // is rejected.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
            return ParamValue::of_i32(static_cast<std::int32_t>(u));
        }
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return ParamValue::of_i32(static_cast<std::int32_t>(i));
    }
    if (key == "f32") {
        // The null written by format_f32 for a non-finite value comes back as NaN.
        if (v.is_null()) return ParamValue::of_f32(std::numeric_limits<float>::quiet_NaN());
        if (!v.is_number()) return std::nullopt;
        return ParamValue::of_f32(static_cast<float>(v.get<double>()));
    }
    if (key == "bool") {
        if (!v.is_boolean()) return std::nullopt;
        return ParamValue::of_bool(v.get<bool>());
    }
    if (key == "string") {
        if (!v.is_string()) return std::nullopt;
        ParamValue p;
        p.type = ParamValue::Type::String;
        p.string = v.get<std::string>();
        return p;
    }
    return std::nullopt;
}

} // namespace

std::string encode_state(const StateDocument& document) {
    // The version is quoted and escaped like every other string.
    std::string out = "{\"version\":" + quoted(document.version) + ",\"params\":{";
    bool first = true;
    for (const auto& [id, value] : document.params) {
        if (!first) out += ',';
        first = false;
        out += quoted(id) + ":" + param_json(value);
    }
    out += "},\"fields\":{";
    first = true;
    for (const auto& [name, text] : document.fields) {
        if (!first) out += ',';
        first = false;
        out += quoted(name) + ":" + quoted(text);
    }
    out += "}}";
    return out;
}

std::expected<StateDocument, std::string> decode_state(std::string_view json) {
    // Parse errors give a discarded value instead of an exception.
    nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded()) return std::unexpected("state is not valid JSON");
    if (!root.is_object()) return std::unexpected("state is not a JSON object");
    StateDocument doc;
    // version is optional; when absent, doc.version keeps its default.
    if (auto it = root.find("version"); it != root.end()) {
        if (!it->is_string()) return std::unexpected("state version is not a string");
        doc.version = it->get<std::string>();
    }
    const auto params = root.find("params");
    if (params == root.end() || !params->is_object()) return std::unexpected("state has no params");
    const auto fields = root.find("fields");
    if (fields == root.end() || !fields->is_object()) return std::unexpected("state has no fields");
    for (const auto& [id, entry] : params->items()) {
        // An unreadable parameter entry is dropped without failing the document.
        if (auto value = read_param(entry)) doc.params.emplace(id, std::move(*value));
    }
    for (const auto& [name, text] : fields->items()) {
        // The error names the offending field's key.
        if (!text.is_string()) return std::unexpected("state field is not a string: " + name);
        doc.fields.emplace(name, text.get<std::string>());
    }
    return doc;
}

} // namespace velto_plugin::framework
