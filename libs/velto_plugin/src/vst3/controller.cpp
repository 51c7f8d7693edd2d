// IEditController of the single VST3 object.
#include "component.hpp"

#include "velto_plugin/framework/state_io.hpp"

#include <algorithm>
#include <cstring>

namespace velto_plugin::vst3 {

namespace {

// Each entry point below gets its Component from the interface pointer the host calls through.
Component* self(void* p) { return owner_of<Component>(p); }

// [main] The controller side is handed the component's state too. Component and controller are one
// object, so the same bytes are not applied twice.
v3_result set_component_state(void* p, v3_bstream** stream) {
    Component* c = self(p);
    if (!stream) return V3_INVALID_ARG;
    std::string json;
    if (!read_stream(stream, json)) return V3_FALSE;
    // last_state changes only after apply_state succeeds, so bytes that failed to apply are tried
    // again when they come back.
    if (json == c->last_state) return V3_OK;
    if (!framework::apply_state(*c->plugin, json)) return V3_FALSE;
    c->last_state = std::move(json);
    return V3_OK;
}
// [main] The controller keeps no state of its own.
v3_result controller_set_state(void*, v3_bstream**) { return V3_OK; }
// [main]
v3_result controller_get_state(void*, v3_bstream**) { return V3_OK; }
// The plug-in's own parameters keep indices 0..n-1; the hidden MIDI controller parameters follow.
// [main]
int32_t get_parameter_count(void* p) { return static_cast<int32_t>(self(p)->params.size()) + MIDI_PARAM_COUNT; }
// [main]
v3_result get_parameter_info(void* p, int32_t index, v3_param_info* info) {
    Component* c = self(p);
    const auto own = static_cast<int32_t>(c->params.size());
    // With 5 own parameters the valid indices are 0..2084: 0..4 are the plug-in's own and 5..2084
    // are the 2080 MIDI parameters.
    if (index < 0 || index >= own + MIDI_PARAM_COUNT || !info) return V3_INVALID_ARG;
    if (index >= own) {
        midi_param_info(index - own, *info);
        return V3_OK;
    }
    const framework::Parameter& param = *c->params[static_cast<std::size_t>(index)];
    // Cleared first, so fields not set below are zero.
    std::memset(info, 0, sizeof *info);
    // The host's id is the parameter's hash, not its index, and the host hands that hash back to
    // the id-taking functions below.
    info->param_id = param.hash();
    to_utf16(param.name(), info->title, 128);
    to_utf16(param.name(), info->short_title, 128);
    to_utf16(param.unit(), info->units, 128);
    info->step_count = param.step_count();
    info->default_normalised_value = param.default_normalized();
    info->unit_id = 0;
    // Own parameters are automatable, whereas the MIDI ones are hidden.
    info->flags = V3_PARAM_CAN_AUTOMATE;
    return V3_OK;
}
// [main]
v3_result get_parameter_string_for_value(void* p, v3_param_id id, double normalized, v3_str_128 output) {
    if (!output) return V3_INVALID_ARG;
    // MIDI ids are tested before find_param, so any id in the MIDI range is answered as a MIDI
    // parameter.
    if (const int32_t midi = midi_index(id); midi >= 0) {
        to_utf16(midi_value_text(midi, normalized), output, 128);
        return V3_OK;
    }
    const framework::Parameter* param = self(p)->find_param(id);
    if (!param) return V3_INVALID_ARG;
    // The normalized value becomes the plain value first, and the text is made from that.
    to_utf16(param->text_for(param->from_normalized(normalized)), output, 128);
    return V3_OK;
}
// [main]
v3_result get_parameter_value_for_string(void* p, v3_param_id id, int16_t* input, double* output) {
    if (!input || !output) return V3_INVALID_ARG;
    if (const int32_t midi = midi_index(id); midi >= 0) {
        const auto value = midi_value_for_text(midi, from_utf16(input, 128));
        // Text that cannot be read gives V3_FALSE, while an unknown id gives V3_INVALID_ARG.
        if (!value) return V3_FALSE;
        *output = *value;
        return V3_OK;
    }
    const framework::Parameter* param = self(p)->find_param(id);
    if (!param) return V3_INVALID_ARG;
    const auto value = param->value_for(from_utf16(input, 128));
    if (!value) return V3_FALSE;
    *output = param->to_normalized(*value);
    return V3_OK;
}
// [main] A MIDI parameter's plain value is the controller value itself (0..127, pitch bend 0..16383).
double normalised_parameter_to_plain(void* p, v3_param_id id, double normalized) {
    // Not rounded: for pitch bend, 0.5 gives 8191.5; for a CC, 1.0 gives 127.
    if (const int32_t midi = midi_index(id); midi >= 0) return normalized * midi_steps(midi);
    const framework::Parameter* param = self(p)->find_param(id);
    // An id that matches no parameter passes the value through unchanged.
    return param ? param->from_normalized(normalized) : normalized;
}
// [main]
double plain_parameter_to_normalised(void* p, v3_param_id id, double plain) {
    // Out-of-range plain values are clamped: 200 for a CC gives 1.0.
    if (const int32_t midi = midi_index(id); midi >= 0) return std::clamp(plain / midi_steps(midi), 0.0, 1.0);
    const framework::Parameter* param = self(p)->find_param(id);
    return param ? param->to_normalized(plain) : plain;
}
// [main]
double get_parameter_normalised(void* p, v3_param_id id) {
    Component* c = self(p);
    // Each MIDI value lives in an atomic read with relaxed order; an unknown id reads as 0.0.
    if (const int32_t midi = midi_index(id); midi >= 0) return c->midi_values[static_cast<std::size_t>(midi)].load(std::memory_order_relaxed);
    const framework::Parameter* param = c->find_param(id);
    return param ? param->normalized() : 0.0;
}
// [main] Component and controller share the parameter, so the host's value is the processor's too.
v3_result set_parameter_normalised(void* p, v3_param_id id, double normalized) {
    Component* c = self(p);
    if (const int32_t midi = midi_index(id); midi >= 0) {
        c->midi_values[static_cast<std::size_t>(midi)].store(std::clamp(normalized, 0.0, 1.0), std::memory_order_relaxed);
        return V3_OK;
    }
    framework::Parameter* param = c->find_param(id);
    if (!param) return V3_INVALID_ARG;
    // The value is compared after a round trip through plain, so a host value that lands on the
    // same plain value as the current one does not call set_normalized.
    if (param->normalized() != param->to_normalized(param->from_normalized(normalized))) param->set_normalized(normalized);
    return V3_OK;
}
// [main]
v3_result set_component_handler(void* p, v3_component_handler** handler) {
    Component* c = self(p);
    // The new handler is referenced before the old one is released, so passing the same handler
    // again never drops it to zero in between; null just clears it.
    if (handler) v3_cpp_obj_ref(handler);
    if (c->handler) v3_cpp_obj_unref(c->handler);
    c->handler = handler;
    return V3_OK;
}
// [main]
v3_plugin_view** create_view(void* p, const char* name) {
    Component* c = self(p);
    // Only the view named "editor" exists, and only for plug-ins that have an editor; any other
    // request gets null.
    if (!name || std::strcmp(name, "editor") != 0 || !c->plugin->has_editor()) return nullptr;
    // The qualification calls the view factory in vst3, not this entry point of the same name.
    return static_cast<v3_plugin_view**>(vst3::create_view(*c));
}

} // namespace

// The extern declaration gives this const table external linkage, which namespace-scope const
// objects lack by default.
extern const v3_edit_controller_cpp controller_vtable;
const v3_edit_controller_cpp controller_vtable{
    COMPONENT_UNKNOWN,
    COMPONENT_BASE,
    {set_component_state, controller_set_state, controller_get_state, get_parameter_count, get_parameter_info,
     get_parameter_string_for_value, get_parameter_value_for_string, normalised_parameter_to_plain,
     plain_parameter_to_normalised, get_parameter_normalised, set_parameter_normalised, set_component_handler,
     create_view},
};

} // namespace velto_plugin::vst3
