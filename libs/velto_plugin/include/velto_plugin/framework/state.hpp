#pragma once
// The persisted state document: {"version", "params", "fields"}, written compactly with members in
// a fixed order, and its reader. Transport framing (CLAP length prefix) lives in the adapters.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace velto_plugin::framework {

struct ParamValue {
    enum class Type { I32, F32, Bool, String };
    Type type = Type::F32;
    std::int32_t i32 = 0;
    float f32 = 0.0f; // NaN when the document held null
    bool boolean = false;
    std::string string;

    static ParamValue of_i32(std::int32_t v) { ParamValue p; p.type = Type::I32; p.i32 = v; return p; }
    static ParamValue of_f32(float v) { ParamValue p; p.type = Type::F32; p.f32 = v; return p; }
    static ParamValue of_bool(bool v) { ParamValue p; p.type = Type::Bool; p.boolean = v; return p; }
    bool operator==(const ParamValue&) const = default;
};

struct StateDocument {
    std::string version;                        // empty when absent
    std::map<std::string, ParamValue> params;   // keyed by parameter id, ascending
    std::map<std::string, std::string> fields;  // named text fields, ascending
};

// Compact JSON, members in the order version, params, fields.
std::string encode_state(const StateDocument& document);
// Reads a document; "params" and "fields" are required. A "params" entry that is not an object with
// one known type key is left out, so the plug-in's validation names the parameter.
std::expected<StateDocument, std::string> decode_state(std::string_view json);

// Shortest decimal text that reads back as the same 32-bit float, always with a decimal point;
// "null" for a non-finite value.
std::string format_f32(float value);

} // namespace velto_plugin::framework
