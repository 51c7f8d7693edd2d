/*
 * Checks a decoded state document before anything in it is used, and returns the first problem as
 * text. The project field must be present and must decode. The MIDI output field may be missing,
 * but if present it must parse. Then a fixed table of five parameters is checked for presence,
 * exact type and inclusive range. The decoded project and setting are only tested and then
 * discarded.
 */
#include "state_validation.hpp"

#include "harmel_core/midi_tuning_output.hpp"
#include "harmel_core/state.hpp"

#include <cmath>

namespace harmel {

using velto_plugin::framework::ParamValue;

std::expected<void, std::string> validate_state_document(const velto_plugin::framework::StateDocument& document) {
    const auto project = document.fields.find(PROJECT_FIELD);
    if (project == document.fields.end()) return std::unexpected(std::string("Missing Harmel project"));
    // The decoded project is used only to report its error.
    if (auto decoded = harmel_core::Project::decode(project->second); !decoded) return std::unexpected(decoded.error());
    if (const auto midi = document.fields.find(MIDI_OUTPUT_FIELD); midi != document.fields.end())
        if (auto setting = harmel_core::midi_tuning::setting_from_json(midi->second); !setting)
            return std::unexpected(setting.error());

    struct Rule {
        const char* id;
        ParamValue::Type type;
        double min, max;
    };
    // Bounds are inclusive. The table order decides which parameter's error is reported when
    // several are wrong.
    static constexpr Rule rules[] = {
        {"set_position", ParamValue::Type::I32, 0, 31},
        {"morph_time", ParamValue::Type::F32, 0, 10000},
        {"reference_frequency", ParamValue::Type::F32, 400, 480},
        {"transpose", ParamValue::Type::I32, -24, 24},
        {"mts_enabled", ParamValue::Type::Bool, 0, 1},
    };
    for (const Rule& rule : rules) {
        const auto it = document.params.find(rule.id);
        // A wrong type gets the same message as a missing parameter, for example a transpose
        // stored as F32.
        if (it == document.params.end() || it->second.type != rule.type)
            return std::unexpected(std::string("Missing or invalid parameter: ") + rule.id);
        const ParamValue& v = it->second;
        double value = 0.0;
        if (v.type == ParamValue::Type::I32) value = v.i32;
        else if (v.type == ParamValue::Type::F32) value = v.f32;
        else continue; // the boolean has no range
        // Every comparison with NaN is false, so without isfinite a NaN would pass the range test.
        if (!std::isfinite(value) || value < rule.min || value > rule.max)
            return std::unexpected(std::string("Parameter out of range: ") + rule.id);
    }
    return {};
}

} // namespace harmel
