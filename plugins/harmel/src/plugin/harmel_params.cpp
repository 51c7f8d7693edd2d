/*
 * Builds the five host parameters and joins them to the runtime. Each spec's on_change writes the
 * new plain value into the runtime's mailbox slot of the same index. In the other direction, the
 * runtime pushes Set position changes back into the parameter through the follower the constructor
 * installs. serialize_fields and deserialize_fields move the project and the MIDI tuning output's
 * setting in and out of the host's saved state, and on restore the host's current parameter values
 * take priority over those stored in the project.
 */
#include "harmel_params.hpp"

#include "param_text.hpp"

#include <cmath>

namespace harmel {

using velto_plugin::framework::ParameterSpec;
using velto_plugin::framework::ParamKind;

namespace {

// The change callback: one atomic store into the mailbox, safe on the audio thread.
std::function<void(double)> into_mailbox(harmel_core::Shared* shared, std::size_t index) {
    // Captures the pointer and the index by value. Each spec below passes its own ParamIndex, so
    // the index matches the parameter's place in the map.
    return [shared, index](double plain) { shared->set_parameter_value(index, plain); };
}

// Fills only the fields every parameter shares; callers add the text conversions and the change
// callback.
ParameterSpec spec(std::string id, std::string name, ParamKind kind, double min, double max, double def, std::string unit) {
    ParameterSpec s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.kind = kind;
    s.min = min;
    s.max = max;
    s.default_value = def;
    s.unit = std::move(unit);
    return s;
}

// Range 0 to 31, default 0. The text pairs the slot number with slot_label's name, read from the
// running project each time a value is displayed.
ParameterSpec set_position_spec(harmel_core::Shared* shared) {
    auto s = spec("set_position", "Set position", ParamKind::Integer, 0, 31, 0, "");
    s.value_to_text = [shared](double v) {
        const auto slot = static_cast<std::int64_t>(v);
        return set_position_text(slot, slot_label(*shared, slot));
    };
    s.text_to_value = parse_set_position;
    s.on_change = into_mailbox(shared, SET_POSITION);
    return s;
}

ParameterSpec morph_time_spec(harmel_core::Shared* shared) {
    auto s = spec("morph_time", "Morph Time", ParamKind::Float, 0, 10000, 0, " ms");
    s.value_to_text = morph_time_text;
    s.text_to_value = parse_float_word;
    s.on_change = into_mailbox(shared, MORPH_TIME);
    return s;
}

ParameterSpec reference_spec(harmel_core::Shared* shared) {
    auto s = spec("reference_frequency", "Reference Frequency", ParamKind::Float, 400, 480, 440, " Hz");
    s.value_to_text = reference_frequency_text;
    s.text_to_value = parse_float_word;
    s.on_change = into_mailbox(shared, REFERENCE_FREQUENCY);
    return s;
}

ParameterSpec transpose_spec(harmel_core::Shared* shared) {
    auto s = spec("transpose", "Transpose", ParamKind::Integer, -24, 24, 0, " st");
    s.value_to_text = [](double v) { return transpose_text(static_cast<std::int64_t>(v)); };
    s.text_to_value = parse_transpose;
    s.on_change = into_mailbox(shared, TRANSPOSE);
    return s;
}

ParameterSpec mts_enabled_spec(harmel_core::Shared* shared) {
    // Defaults to 1, so MTS master output starts enabled. As in edit_request_normalized, 0.5 and
    // above counts as on.
    auto s = spec("mts_enabled", "MTS Master Enabled", ParamKind::Boolean, 0, 1, 1, "");
    s.value_to_text = [](double v) { return mts_enabled_text(v >= 0.5); };
    s.text_to_value = parse_mts_enabled;
    s.on_change = into_mailbox(shared, MTS_ENABLED);
    return s;
}

} // namespace

// Indices below zero, past the end or pointing at an empty slot all give "Empty"; for example,
// slot 31 in a four-slot project gives "Empty" instead of reading out of range.
std::string slot_label(harmel_core::Shared& shared, std::int64_t slot) {
    return shared.with_session([slot](harmel_core::Session& session) -> std::string {
        const auto& slots = session.project.slots;
        if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size() || !slots[static_cast<std::size_t>(slot)])
            return "Empty";
        return slots[static_cast<std::size_t>(slot)]->display_name;
    });
}

// Members initialise in declaration order, so the parameters are built from s.get() before shared
// takes s. map_ lists them in ParamIndex order, which param(index), values() and the mailbox index
// all rely on.
HarmelParams::HarmelParams(std::shared_ptr<harmel_core::Shared> s)
    : set_position(set_position_spec(s.get())), morph_time(morph_time_spec(s.get())),
      reference_frequency(reference_spec(s.get())), transpose(transpose_spec(s.get())),
      mts_enabled(mts_enabled_spec(s.get())),
      shared(std::move(s)), map_{&set_position, &morph_time, &reference_frequency, &transpose, &mts_enabled} {
    // A lambda that only stores atomics: Set edits call it under the session lock.
    shared->set_position_follower(
        [this](std::size_t position) { set_position.set_plain(static_cast<double>(position)); });
}

// Clears the follower first, so the runtime no longer holds a lambda that captures this.
HarmelParams::~HarmelParams() {
    shared->set_position_follower({});
}

// At the defaults this gives {0, 0, 440, 0, 1}.
std::array<double, harmel_core::PARAMETER_COUNT> HarmelParams::values() const {
    std::array<double, harmel_core::PARAMETER_COUNT> v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = map_[i]->plain();
    return v;
}

std::map<std::string, std::string> HarmelParams::serialize_fields() const {
    // The MIDI field is written only when the setting differs from a default Setting, which is
    // exactly what deserialize_fields assumes when the field is absent, so a save and restore
    // keeps the setting.
    std::map<std::string, std::string> fields{{PROJECT_FIELD, shared->snapshot().to_json()}};
    if (const auto midi = shared->midi_output().setting(); !(midi == harmel_core::midi_tuning::Setting{}))
        fields.emplace(MIDI_OUTPUT_FIELD, harmel_core::midi_tuning::setting_to_json(midi));
    return fields;
}

// A missing field or a failed decode returns before restore_prepared is called. Every failure is
// reported through the error slot and leaves the MIDI setting untouched.
void HarmelParams::deserialize_fields(const std::map<std::string, std::string>& fields) {
    const auto it = fields.find(PROJECT_FIELD);
    if (it == fields.end()) {
        shared->set_error("Missing Harmel project");
        return;
    }
    auto validated = harmel_core::ValidatedProject::decode(it->second);
    if (!validated) {
        shared->set_error(validated.error());
        return;
    }
    // The host's parameters win over the ones stored inside the project document.
    validated->set_parameters(harmel_core::Parameters::from_values(values()));
    if (auto restored = shared->restore_prepared(*validated); !restored) {
        shared->set_error(restored.error());
        return;
    }
    // A state without the MIDI output's field is one saved with the output off.
    harmel_core::midi_tuning::Setting midi;
    if (const auto field = fields.find(MIDI_OUTPUT_FIELD); field != fields.end())
        midi = harmel_core::midi_tuning::setting_from_json(field->second).value_or(midi);
    shared->midi_output().set_setting(midi);
}

} // namespace harmel
