/*
 * Moves plugin state between live parameters and a StateDocument. Capturing reads each parameter's
 * plain value into a typed entry keyed by its id, then adds the plugin's serialized fields.
 * Applying decodes the JSON and lets the plugin validate the document before anything changes. It
 * then writes back only the entries whose type matches the parameter's kind, and restores the
 * fields last.
 */
#include "velto_plugin/framework/state_io.hpp"

#include <cmath>

namespace velto_plugin::framework {

StateDocument capture_state(Plugin& plugin, const char* version) {
    StateDocument doc;
    doc.version = version;
    for (Parameter* p : plugin.params()) {
        const double v = p->plain();
        switch (p->kind()) {
        case ParamKind::Integer: doc.params[p->id()] = ParamValue::of_i32(static_cast<std::int32_t>(v)); break;
        case ParamKind::Float: doc.params[p->id()] = ParamValue::of_f32(static_cast<float>(v)); break;
        // Booleans are stored by threshold on the plain value: 0.5 and above is true.
        case ParamKind::Boolean: doc.params[p->id()] = ParamValue::of_bool(v >= 0.5); break;
        }
    }
    doc.fields = plugin.serialize_fields();
    return doc;
}

std::expected<void, std::string> apply_state(Plugin& plugin, std::string_view json) {
    auto doc = decode_state(json);
    if (!doc) return std::unexpected(doc.error());
    if (auto valid = plugin.validate_state(*doc); !valid) return std::unexpected(valid.error());
    for (Parameter* p : plugin.params()) {
        const auto it = doc->params.find(p->id());
        // A parameter missing from the document keeps its current value, and so does one whose
        // entry has a mismatched type or a non-finite float.
        if (it == doc->params.end()) continue;
        const ParamValue& v = it->second;
        if (p->kind() == ParamKind::Integer && v.type == ParamValue::Type::I32) p->set_plain(v.i32);
        else if (p->kind() == ParamKind::Float && v.type == ParamValue::Type::F32 && std::isfinite(v.f32))
            p->set_plain(v.f32);
        else if (p->kind() == ParamKind::Boolean && v.type == ParamValue::Type::Bool)
            p->set_plain(v.boolean ? 1.0 : 0.0);
    }
    plugin.deserialize_fields(doc->fields);
    return {};
}

} // namespace velto_plugin::framework
