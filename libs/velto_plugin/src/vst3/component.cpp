// IComponent, IAudioProcessor and IMidiMapping of the single VST3 object.
#include "component.hpp"

#include "velto_plugin/framework/state_io.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velto_plugin::vst3 {

// The controller slot's vtable; the constructor stores its address in controller_slot.
extern const v3_edit_controller_cpp controller_vtable;

namespace {

// Every vtable entry receives the address of one of the Component's slots, and owner_of reads that
// slot's owner back, whichever interface was called.
Component* self(void* p) { return owner_of<Component>(p); }

// ---- IComponent ----

// [main] One object is both component and controller; hosts then query it for the controller.
v3_result get_controller_class_id(void*, v3_tuid) { return V3_NOT_IMPLEMENTED; }
// [main]
v3_result set_io_mode(void*, int32_t) { return V3_OK; }
// [main]
int32_t get_bus_count(void*, int32_t media_type, int32_t) { return media_type == V3_AUDIO || media_type == V3_EVENT ? 1 : 0; }
// [main]
v3_result get_bus_info(void*, int32_t media_type, int32_t direction, int32_t index, v3_bus_info* info) {
    // There is one audio bus and one event bus in each direction, each at index 0; anything else
    // is refused before info is touched.
    if (index != 0 || !info || (media_type != V3_AUDIO && media_type != V3_EVENT)) return V3_INVALID_ARG;
    if (direction != V3_INPUT && direction != V3_OUTPUT) return V3_INVALID_ARG;
    // The struct is zeroed first, so any field not set below, such as the rest of the name, holds
    // zeros.
    std::memset(info, 0, sizeof *info);
    info->media_type = media_type;
    info->direction = direction;
    const bool in = direction == V3_INPUT;
    if (media_type == V3_AUDIO) {
        info->channel_count = 2;
        to_utf16(in ? "Input" : "Output", info->bus_name, 128);
    } else {
        info->channel_count = 16;
        to_utf16(in ? "MIDI Input" : "MIDI Output", info->bus_name, 128);
    }
    info->bus_type = V3_MAIN;
    info->flags = V3_DEFAULT_ACTIVE;
    return V3_OK;
}
// [main]
v3_result get_routing_info(void*, v3_routing_info*, v3_routing_info*) { return V3_NOT_IMPLEMENTED; }
// [main]
v3_result activate_bus(void*, int32_t, int32_t, int32_t index, v3_bool) { return index == 0 ? V3_OK : V3_INVALID_ARG; }
// [main]
v3_result set_active(void* p, v3_bool state) {
    // Only activation reaches the plugin; deactivation is acknowledged and does nothing.
    if (state) self(p)->plugin->activate();
    return V3_OK;
}
// [main] The stream holds exactly the JSON document.
v3_result component_set_state(void* p, v3_bstream** stream) {
    Component* c = self(p);
    if (!stream) return V3_INVALID_ARG;
    std::string json;
    // A failed read or apply returns V3_FALSE and leaves last_state as it was; apply_state fails
    // on decoding or validation before any parameter changes.
    if (!read_stream(stream, json)) return V3_FALSE;
    if (!framework::apply_state(*c->plugin, json)) return V3_FALSE;
    c->last_state = std::move(json);
    // A handler, if one is held, is told to reread all parameter values, since apply_state may
    // have changed any of them.
    if (c->handler) v3_cpp_obj(c->handler)->restart_component(c->handler, V3_RESTART_PARAM_VALUES_CHANGED);
    return V3_OK;
}
// [main]
v3_result component_get_state(void* p, v3_bstream** stream) {
    Component* c = self(p);
    if (!stream) return V3_INVALID_ARG;
    // The state is captured fresh from the live parameters each time and stamped with the
    // description's version.
    const std::string json = framework::encode_state(framework::capture_state(*c->plugin, c->description.version));
    return write_stream(stream, json) ? V3_OK : V3_FALSE;
}

// ---- IAudioProcessor ----

constexpr v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R;

// [main] The one layout: stereo in, stereo out.
v3_result set_bus_arrangements(void*, v3_speaker_arrangement* inputs, int32_t num_inputs, v3_speaker_arrangement* outputs, int32_t num_outputs) {
    // Anything other than exactly one stereo input and one stereo output is refused with V3_FALSE.
    if (num_inputs == 1 && num_outputs == 1 && inputs && outputs && inputs[0] == stereo && outputs[0] == stereo) return V3_OK;
    return V3_FALSE;
}
// [main]
v3_result get_bus_arrangement(void*, int32_t, int32_t index, v3_speaker_arrangement* arrangement) {
    if (index != 0 || !arrangement) return V3_INVALID_ARG;
    *arrangement = stereo;
    return V3_OK;
}
// [main]
v3_result can_process_sample_size(void*, int32_t size) { return size == V3_SAMPLE_32 || size == V3_SAMPLE_64 ? V3_OK : V3_FALSE; }
// [main]
uint32_t get_latency_samples(void*) { return 0; }
// [main] Every sample rate and block size is accepted.
v3_result setup_processing(void*, v3_process_setup*) { return V3_OK; }
// [audio]
v3_result set_processing(void*, v3_bool) { return V3_OK; }
// [main]
uint32_t get_tail_samples(void*) { return 0; }

class Vst3Events final : public framework::EventIo {
public:
    Vst3Events(std::vector<v3_event>& events, v3_event_list** out) : events_(events), out_(out) {}
    std::uint32_t count() const override { return static_cast<std::uint32_t>(events_.size()); }
    // A negative sample offset is clamped to sample 0.
    std::uint32_t time(std::uint32_t i) const override { return static_cast<std::uint32_t>(std::max(0, events_[i].sample_offset)); }
    void forward(std::uint32_t i) override {
        // With no output list, forwarded events are dropped silently.
        if (out_) v3_cpp_obj(out_)->add_event(out_, &events_[i]);
    }
    // A data event of the SysEx kind, F0 to F7 included.
    bool emit_sysex(std::uint32_t time, std::span<const std::uint8_t> bytes) override {
        if (!out_) return false;
        v3_event e{};
        e.bus_index = 0;
        e.sample_offset = static_cast<int32_t>(time);
        e.type = V3_EVENT_DATA;
        e.data.size = static_cast<uint32_t>(bytes.size());
        e.data.type = 0; // MIDI SysEx
        e.data.bytes = bytes.data();
        return v3_cpp_obj(out_)->add_event(out_, &e) == V3_OK;
    }

private:
    std::vector<v3_event>& events_;
    v3_event_list** out_;
};

// Inserts keeping sample order (stable): the block's events are few, and this allocates nothing.
void insert_in_order(std::vector<v3_event>& events, const v3_event& e) {
    // Once the reserved capacity is reached, the event is dropped, so push_back never reallocates
    // while processing.
    if (events.size() == events.capacity()) return;
    events.push_back(e);
    // Insertion step: the new event moves left only past strictly later offsets, so incoming
    // offsets 0, 64, 128 plus a new 64 end up as 0, 64, 64 (new), 128.
    for (std::size_t i = events.size() - 1; i > 0 && events[i - 1].sample_offset > events[i].sample_offset; --i)
        std::swap(events[i - 1], events[i]);
}

// A MIDI controller parameter change as the MIDI event it stands for.
v3_event controller_event(v3_param_id id, int32_t offset, double value) {
    const int32_t index = midi_index(id);
    v3_event e{};
    e.bus_index = 0;
    e.sample_offset = offset;
    e.type = V3_EVENT_LEGACY_MIDI_CC_OUT;
    e.midi_cc_out.channel = static_cast<int8_t>(midi_channel(index));
    e.midi_cc_out.cc_number = static_cast<uint8_t>(midi_controller(index));
    value = std::clamp(value, 0.0, 1.0);
    if (e.midi_cc_out.cc_number == MIDI_PITCH_BEND) { // pitch bend: 14 bits, LSB then MSB
        // Value 0.5 gives lround(8191.5) = 8192, so value is 0 and value2 is 64.
        const auto bend = static_cast<int32_t>(std::lround(value * 16383.0));
        e.midi_cc_out.value = static_cast<int8_t>(bend & 0x7f);
        e.midi_cc_out.value2 = static_cast<int8_t>(bend >> 7);
    } else {
        // Other controllers scale onto 0 to 127: 0.5 gives lround(63.5) = 64.
        e.midi_cc_out.value = static_cast<int8_t>(std::lround(value * 127.0));
    }
    return e;
}

// [audio] Audio passes through; parameter changes are applied; every event goes out again in order.
v3_result process(void* p, v3_process_data* data) {
    Component* c = self(p);
    if (!data) return V3_INVALID_ARG;
    if (data->num_input_buses > 0 && data->num_output_buses > 0 && data->inputs && data->outputs) {
        const v3_audio_bus_buffers& in = data->inputs[0];
        const v3_audio_bus_buffers& out = data->outputs[0];
        // Only the channels that both buses have are copied.
        const int32_t channels = std::min(in.num_channels, out.num_channels);
        const bool doubles = data->symbolic_sample_size == V3_SAMPLE_64;
        for (int32_t ch = 0; ch < channels && data->nframes > 0; ++ch) {
            if (doubles) {
                // The copy happens only when the host gave distinct buffers; in-place processing
                // with shared pointers already holds the input.
                if (in.channel_buffers_64 && out.channel_buffers_64 && in.channel_buffers_64[ch] != out.channel_buffers_64[ch])
                    std::memcpy(out.channel_buffers_64[ch], in.channel_buffers_64[ch], sizeof(double) * static_cast<std::size_t>(data->nframes));
            } else if (in.channel_buffers_32 && out.channel_buffers_32 && in.channel_buffers_32[ch] != out.channel_buffers_32[ch]) {
                std::memcpy(out.channel_buffers_32[ch], in.channel_buffers_32[ch], sizeof(float) * static_cast<std::size_t>(data->nframes));
            }
        }
    }
    // The event vector is cleared each block; its capacity comes from the reserve in the
    // constructor.
    c->events.clear();
    if (data->input_events) {
        v3_event_list** list = data->input_events;
        const uint32_t n = v3_cpp_obj(list)->get_event_count(list);
        // Incoming events beyond the reserved capacity are dropped, and events the list fails to
        // return are skipped.
        for (uint32_t i = 0; i < n && c->events.size() < c->events.capacity(); ++i) {
            v3_event e{};
            if (v3_cpp_obj(list)->get_event(list, static_cast<int32_t>(i), &e) == V3_OK) c->events.push_back(e);
        }
    }
    if (data->input_params) {
        v3_param_changes** changes = data->input_params;
        const int32_t queues = v3_cpp_obj(changes)->get_param_count(changes);
        for (int32_t q = 0; q < queues; ++q) {
            v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, q);
            if (!queue) continue;
            const v3_param_id id = v3_cpp_obj(queue)->get_param_id(queue);
            const int32_t points = v3_cpp_obj(queue)->get_point_count(queue);
            // Empty queues carry no change and are skipped.
            if (points <= 0) continue;
            if (framework::Parameter* param = c->find_param(id)) {
                int32_t offset = 0;
                double value = 0.0;
                // A plugin parameter takes only the block's last point, so a ramp within one block
                // collapses to its final value.
                if (v3_cpp_obj(queue)->get_point(queue, points - 1, &offset, &value) == V3_OK) param->set_normalized(value);
            } else if (const int32_t index = midi_index(id); index >= 0) {
                for (int32_t k = 0; k < points; ++k) {
                    int32_t offset = 0;
                    double value = 0.0;
                    if (v3_cpp_obj(queue)->get_point(queue, k, &offset, &value) != V3_OK) continue;
                    insert_in_order(c->events, controller_event(id, offset, value));
                    // midi_values keeps the clamped value of the latest point for the host to read
                    // back.
                    c->midi_values[static_cast<std::size_t>(index)].store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
                }
            }
        }
    }
    // The plugin sees the incoming and generated events in sample order and decides what to
    // forward or emit.
    Vst3Events events(c->events, data->output_events);
    c->plugin->process(events);
    return V3_OK;
}

// ---- IMidiMapping ----

// [main]
v3_result get_midi_controller_assignment(void*, int32_t bus, int16_t channel, int16_t cc, v3_param_id* id) {
    // Every channel and controller on bus 0 maps to its MIDI parameter id; anything out of range
    // returns V3_FALSE.
    if (bus != 0 || channel < 0 || channel >= MIDI_CHANNELS || cc < 0 || cc >= MIDI_CONTROLLERS || !id) return V3_FALSE;
    *id = midi_param_id(channel, cc);
    return V3_OK;
}

// Entries must follow the member order of the ABI structs, and every vtable shares
// COMPONENT_UNKNOWN, so ref and unref through any interface change the one count.
const v3_component_cpp component_vtable{
    COMPONENT_UNKNOWN,
    COMPONENT_BASE,
    {get_controller_class_id, set_io_mode, get_bus_count, get_bus_info, get_routing_info, activate_bus, set_active,
     component_set_state, component_get_state},
};
const v3_audio_processor_cpp processor_vtable{
    COMPONENT_UNKNOWN,
    {set_bus_arrangements, get_bus_arrangement, can_process_sample_size, get_latency_samples, setup_processing,
     set_processing, process, get_tail_samples},
};
const v3_midi_mapping_cpp midi_vtable{
    COMPONENT_UNKNOWN,
    {get_midi_controller_assignment},
};

} // namespace

// These FUnknown entries forward to the Component, whichever of its slots the host called through.
v3_result component_query_interface(void* p, const v3_tuid iid, void** obj) { return self(p)->query(iid, obj); }
uint32_t component_ref(void* p) { return self(p)->ref(); }
uint32_t component_unref(void* p) { return self(p)->unref(); }
// Initialize and terminate do nothing; the plugin is already created in the constructor.
v3_result component_initialize(void*, v3_funknown**) { return V3_OK; }
v3_result component_terminate(void*) { return V3_OK; }

// plugin must be built before params reads its parameter list, which the declaration order
// description, plugin, params ensures.
Component::Component(const framework::Description& d)
    : component_slot{&component_vtable, this}, processor_slot{&processor_vtable, this},
      controller_slot{&controller_vtable, this}, midi_slot{&midi_vtable, this}, description(d), plugin(d.create()),
      params(plugin->params()) {
    // 8192 events are reserved once, so a block can hold up to that many without allocating.
    events.reserve(8192);
    // Each MIDI parameter starts at its midi_default value.
    for (int32_t i = 0; i < MIDI_PARAM_COUNT; ++i) midi_values[static_cast<std::size_t>(i)].store(midi_default(i));
}

Component::~Component() {
    // A held handler reference is released together with the object.
    if (handler) v3_cpp_obj_unref(handler);
}

uint32_t Component::unref() {
    // fetch_sub returns the previous count, so left is the new one; at zero the object deletes
    // itself, and the caller must not touch it after that.
    const uint32_t left = refcount_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

v3_result Component::query(const v3_tuid iid, void** obj) {
    if (!obj) return V3_INVALID_ARG;
    // A null interface id names no interface; reading it would crash the host's process.
    if (!iid) {
        *obj = nullptr;
        return V3_INVALID_ARG;
    }
    void* found = nullptr;
    // FUnknown, IPluginBase and IComponent all resolve to component_slot.
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) || v3_tuid_match(iid, v3_component_iid))
        found = &component_slot;
    else if (v3_tuid_match(iid, v3_audio_processor_iid)) found = &processor_slot;
    else if (v3_tuid_match(iid, v3_edit_controller_iid)) found = &controller_slot;
    else if (v3_tuid_match(iid, v3_midi_mapping_iid)) found = &midi_slot;
    *obj = found;
    if (!found) return V3_NO_INTERFACE;
    // Each successful query adds a reference that the caller must release.
    ref();
    return V3_OK;
}

// A linear search that compares each parameter's hash with the host id.
framework::Parameter* Component::find_param(v3_param_id id) const {
    for (framework::Parameter* p : params)
        if (p->hash() == id) return p;
    return nullptr;
}

v3_result Component::create(const framework::Description& description, const v3_tuid iid, void** instance) {
    // The new object starts at count 1; a successful query raises it to 2 and the unref leaves 1
    // for the caller, while a failed query leaves 1 and the unref deletes the object.
    auto* c = new Component(description);
    const v3_result r = c->query(iid, instance);
    c->unref(); // the query holds the only reference now, or none on failure
    return r;
}

} // namespace velto_plugin::vst3
