/*
 * Adapts a framework plugin to CLAP. The Instance constructor fills the clap_plugin_t function
 * table with this file's callbacks and points plugin_data back at the instance, so every callback
 * recovers it through self. init looks up the host extensions. process copies audio through
 * unchanged, applies parameter events, collects note and MIDI event indices for the plugin to
 * forward, and drains editor edits into output events. Editor edits reach the host through
 * ClapHostContext, which queues them in edits and asks for a flush when no block is running; both
 * process and params_flush drain that queue.
 */
#include "instance.hpp"

#include "velto_plugin/framework/state_chunk.hpp"
#include "velto_plugin/framework/state_io.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace velto_plugin::clap {

namespace {

Instance* self(const clap_plugin_t* plugin) { return static_cast<Instance*>(plugin->plugin_data); }

// Only core-space note, note-expression and MIDI events count; everything else goes to
// apply_param_event, which ignores all but parameter values.
bool is_note_event(const clap_event_header_t* e) {
    if (e->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
    switch (e->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
    case CLAP_EVENT_NOTE_END:
    case CLAP_EVENT_NOTE_EXPRESSION:
    case CLAP_EVENT_MIDI:
    case CLAP_EVENT_MIDI_SYSEX:
    case CLAP_EVENT_MIDI2: return true;
    default: return false;
    }
}

// Writes at most size-1 bytes and always terminates, so longer text is cut: with size 4, "Output"
// becomes "Out". Size 0 writes nothing.
void copy_text(char* dst, std::size_t size, const std::string& text) {
    if (size == 0) return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// Shows the plugin only the block's note events: the plugin's index k maps to host input event
// indices_[k], and forward re-fetches that event and pushes it unchanged to the host's output
// list.
class ClapEvents final : public framework::EventIo {
public:
    ClapEvents(const clap_input_events_t* in, const clap_output_events_t* out, const std::vector<std::uint32_t>& indices)
        : in_(in), out_(out), indices_(indices) {}
    std::uint32_t count() const override { return static_cast<std::uint32_t>(indices_.size()); }
    std::uint32_t time(std::uint32_t index) const override { return in_->get(in_, indices_[index])->time; }
    void forward(std::uint32_t index) override { out_->try_push(out_, in_->get(in_, indices_[index])); }

private:
    const clap_input_events_t* in_;
    const clap_output_events_t* out_;
    // A reference to the caller's vector, so this object must not outlive the note_events it was
    // built from.
    const std::vector<std::uint32_t>& indices_;
};

// ---- plug-in ----

// [main]
bool plugin_init(const clap_plugin_t* plugin) {
    Instance* inst = self(plugin);
    // A host without get_extension yields null for every lookup; each host_* pointer is checked
    // before use elsewhere.
    auto ext = [&](const char* id) { return inst->host->get_extension ? inst->host->get_extension(inst->host, id) : nullptr; };
    inst->host_params = static_cast<const clap_host_params_t*>(ext(CLAP_EXT_PARAMS));
    inst->host_gui = static_cast<const clap_host_gui_t*>(ext(CLAP_EXT_GUI));
    inst->host_timer = static_cast<const clap_host_timer_support_t*>(ext(CLAP_EXT_TIMER_SUPPORT));
    inst->host_thread_check = static_cast<const clap_host_thread_check_t*>(ext(CLAP_EXT_THREAD_CHECK));
    inst->host_state = static_cast<const clap_host_state_t*>(ext(CLAP_EXT_STATE));
    // The id is this plugin's own clap_id with the suffix appended.
    const std::string midi_port_status_id = std::string(inst->description.clap_id) + VELTO_MIDI_PORT_STATUS_SUFFIX;
    inst->host_midi_port_status = static_cast<const velto_host_midi_port_status_t*>(ext(midi_port_status_id.c_str()));
    return true;
}
// [main]
void plugin_destroy(const clap_plugin_t* plugin) { delete self(plugin); }
// [main] Every sample rate and block size is accepted; nothing to prepare.
bool plugin_activate(const clap_plugin_t*, double, uint32_t, uint32_t) { return true; }
// [main]
void plugin_deactivate(const clap_plugin_t*) {}
// [audio]
bool plugin_start_processing(const clap_plugin_t* plugin) {
    // ClapHostContext::push reads this flag from the editor side: while it is true, the next
    // process() drains edits itself, so no flush is requested.
    self(plugin)->processing.store(true);
    return true;
}
// [audio]
void plugin_stop_processing(const clap_plugin_t* plugin) { self(plugin)->processing.store(false); }
// [audio] No state to reset.
void plugin_reset(const clap_plugin_t*) {}

// [audio] Audio passes through, events are handed back in order; no lock, no allocation.
clap_process_status plugin_process(const clap_plugin_t* plugin, const clap_process_t* process) {
    Instance* inst = self(plugin);
    // The output equals the input: copy only when the host gave separate buffers.
    if (process->audio_inputs_count > 0 && process->audio_outputs_count > 0) {
        const clap_audio_buffer_t& in = process->audio_inputs[0];
        const clap_audio_buffer_t& out = process->audio_outputs[0];
        // Only the first port pair is handled, and only channels both sides have: a mono input
        // with stereo output copies channel 0 and leaves channel 1 as the host gave it.
        const uint32_t channels = std::min(in.channel_count, out.channel_count);
        for (uint32_t c = 0; c < channels; ++c) {
            // Pointers are compared so that in-place processing, where input and output are the
            // same memory, skips the copy; 64-bit buffers are tried only when the 32-bit test
            // fails.
            if (in.data32 && out.data32 && in.data32[c] != out.data32[c])
                std::memcpy(out.data32[c], in.data32[c], sizeof(float) * process->frames_count);
            else if (in.data64 && out.data64 && in.data64[c] != out.data64[c])
                std::memcpy(out.data64[c], in.data64[c], sizeof(double) * process->frames_count);
        }
    }
    // Edits are drained before input events are applied, so if the host also automates the same
    // parameter in this block, the host's value lands last and wins.
    if (process->out_events) inst->drain_edits(process->out_events);
    // clear keeps the capacity reserved in the constructor, so refilling never allocates.
    inst->note_events.clear();
    if (process->in_events) {
        const uint32_t n = process->in_events->size(process->in_events);
        for (uint32_t i = 0; i < n; ++i) {
            const clap_event_header_t* e = process->in_events->get(process->in_events, i);
            if (!e) continue;
            if (is_note_event(e)) {
                // Capacity is reserved up front; a block beyond it is cut rather than allocating here.
                if (inst->note_events.size() < inst->note_events.capacity()) inst->note_events.push_back(i);
            } else {
                // Parameter values take effect at once, before the plugin runs, whatever their
                // time within the block.
                inst->apply_param_event(e);
            }
        }
    }
    // Without both event lists the plugin is not called at all for this block.
    if (process->in_events && process->out_events) {
        ClapEvents events(process->in_events, process->out_events, inst->note_events);
        inst->plugin->process(events);
    }
    // The status is the same for every block; there is no tail or sleep state.
    return CLAP_PROCESS_CONTINUE;
}

// ---- audio-ports ----

// [main]
uint32_t audio_ports_count(const clap_plugin_t*, bool) { return 1; }
// [main]
bool audio_ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
    // Exactly one port per direction, so only index 0 is valid.
    if (index != 0 || !info) return false;
    info->id = 0;
    copy_text(info->name, sizeof info->name, is_input ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // Pairs each direction's port with port id 0 of the other direction.
    info->in_place_pair = 0;
    return true;
}
const clap_plugin_audio_ports_t audio_ports{audio_ports_count, audio_ports_get};

// ---- note-ports ----

// [main]
uint32_t note_ports_count(const clap_plugin_t*, bool) { return 1; }
// [main]
bool note_ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_note_port_info_t* info) {
    if (index != 0 || !info) return false;
    info->id = 0;
    // The port accepts both CLAP note events and MIDI; is_note_event forwards either kind.
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    copy_text(info->name, sizeof info->name, is_input ? "Note Input" : "Note Output");
    return true;
}
const clap_plugin_note_ports_t note_ports{note_ports_count, note_ports_get};

// ---- params ----

// [main]
uint32_t params_count(const clap_plugin_t* plugin) { return static_cast<uint32_t>(self(plugin)->params.size()); }
// [main]
bool params_get_info(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
    Instance* inst = self(plugin);
    // Rejects indices past the parameter list as well as a null info.
    if (index >= inst->params.size() || !info) return false;
    const framework::Parameter& p = *inst->params[index];
    // Zeroing first leaves every field not set below, such as module, in a defined state.
    std::memset(info, 0, sizeof *info);
    // The CLAP id is the parameter's hash, the same value find_param matches against.
    info->id = p.hash();
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    // Integer and boolean parameters are stepped; only floats are continuous.
    if (p.kind() != framework::ParamKind::Float) info->flags |= CLAP_PARAM_IS_STEPPED;
    info->cookie = nullptr;
    copy_text(info->name, sizeof info->name, p.name());
    info->module[0] = '\0';
    info->min_value = p.min();
    info->max_value = p.max();
    info->default_value = p.default_plain();
    return true;
}
// [main]
bool params_get_value(const clap_plugin_t* plugin, clap_id id, double* value) {
    // A linear search by hash; an unknown id returns false.
    const framework::Parameter* p = self(plugin)->find_param(id);
    if (!p || !value) return false;
    *value = p->plain();
    return true;
}
// [main]
bool params_value_to_text(const clap_plugin_t* plugin, clap_id id, double value, char* display, uint32_t size) {
    const framework::Parameter* p = self(plugin)->find_param(id);
    if (!p || !display) return false;
    // The text is cut to the host's buffer size, including its terminator.
    copy_text(display, size, p->text_for(value));
    return true;
}
// [main]
bool params_text_to_value(const clap_plugin_t* plugin, clap_id id, const char* display, double* value) {
    const framework::Parameter* p = self(plugin)->find_param(id);
    if (!p || !display || !value) return false;
    // Empty when the parameter has no text parser or parsing fails; otherwise the value is already
    // conformed to range and kind.
    const auto v = p->value_for(display);
    if (!v) return false;
    *value = *v;
    return true;
}
// [active ? audio : main] Host parameter events in, editor edits out, while no block is running.
void params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out) {
    Instance* inst = self(plugin);
    if (in) {
        const uint32_t n = in->size(in);
        for (uint32_t i = 0; i < n; ++i)
            if (const clap_event_header_t* e = in->get(in, i)) inst->apply_param_event(e);
    }
    // With no output list, edits stay queued for the next process or flush.
    if (out) inst->drain_edits(out);
}
const clap_plugin_params_t params_ext{params_count, params_get_info, params_get_value, params_value_to_text,
                                      params_text_to_value, params_flush};

// ---- state ----

// [main] Unsigned 64-bit little-endian length, then the JSON document. Streams may move fewer bytes
// than asked, so both directions loop.
bool state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    Instance* inst = self(plugin);
    if (!stream || !stream->write) return false;
    // The plugin's state is captured with its version, encoded as JSON, then framed for the
    // stream.
    const std::string bytes = framework::frame_clap_state(
        framework::encode_state(framework::capture_state(*inst->plugin, inst->description.version)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int64_t n = stream->write(stream, bytes.data() + done, bytes.size() - done);
        // A write of zero or fewer bytes aborts with false, even if part of the chunk has already
        // gone out.
        if (n <= 0) return false;
        // Clamped so a stream reporting more than was asked cannot push done past the end: for 100
        // bytes, writes of 60 and then 40 finish the loop.
        done += std::min(static_cast<std::size_t>(n), bytes.size() - done);
    }
    return true;
}

// [main] A chunk that cannot be read or fails validation changes nothing.
bool state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    Instance* inst = self(plugin);
    if (!stream || !stream->read) return false;
    const auto json = framework::read_clap_state(
        [stream](char* buffer, std::uint64_t size) { return stream->read(stream, buffer, size); });
    if (!json || !framework::apply_state(*inst->plugin, *json)) return false;
    // Asks the host to re-read both the values and their display text after a load.
    if (inst->host_params && inst->host_params->rescan)
        inst->host_params->rescan(inst->host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    return true;
}
const clap_plugin_state_t state_ext{state_save, state_load};

// ---- latency ----

// [main]
uint32_t latency_get(const clap_plugin_t*) { return 0; }
// Reports no latency; pass-through adds no delay.
const clap_plugin_latency_t latency_ext{latency_get};

} // namespace

extern const clap_plugin_gui_t gui_ext;
extern const clap_plugin_timer_support_t timer_ext;

namespace {
// [any]
const void* plugin_get_extension(const clap_plugin_t* plugin, const char* id) {
    // A null id matches nothing.
    if (!id) return nullptr;
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &audio_ports;
    if (!std::strcmp(id, CLAP_EXT_NOTE_PORTS)) return &note_ports;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &params_ext;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &state_ext;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &latency_ext;
    // The GUI and timer extensions exist only when the plugin has an editor, so a plugin without
    // one never receives gui or timer calls.
    if (self(plugin)->plugin->has_editor()) {
        if (!std::strcmp(id, CLAP_EXT_GUI)) return &gui_ext;
        if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &timer_ext;
    }
    return nullptr;
}
// [main] Editor edits are flushed through params.flush(); nothing else waits for the main thread.
void plugin_on_main_thread(const clap_plugin_t*) {}
} // namespace

// params is filled from plugin, which works because plugin is declared before params in Instance.
Instance::Instance(const clap_host_t* h, const framework::Description& d, const clap_plugin_descriptor_t* descriptor)
    : host(h), description(d), plugin(d.create()), params(plugin->params()) {
    // This reserve fixes the per-block limit: past 16384 note and MIDI events, the rest are
    // dropped by process.
    note_events.reserve(16384);
    clap.desc = descriptor;
    // plugin_data is how self() turns the host's clap_plugin_t back into this Instance.
    clap.plugin_data = this;
    clap.init = plugin_init;
    clap.destroy = plugin_destroy;
    clap.activate = plugin_activate;
    clap.deactivate = plugin_deactivate;
    clap.start_processing = plugin_start_processing;
    clap.stop_processing = plugin_stop_processing;
    clap.reset = plugin_reset;
    clap.process = plugin_process;
    clap.get_extension = plugin_get_extension;
    clap.on_main_thread = plugin_on_main_thread;
}

// Detaching first means anything still holding the shared context sees a null instance instead of
// this one once it is gone.
Instance::~Instance() {
    if (gui_context) gui_context->detach();
    editor.reset();
}

// The first parameter whose hash equals the id wins; null when none matches.
framework::Parameter* Instance::find_param(clap_id id) const {
    for (framework::Parameter* p : params)
        if (p->hash() == id) return p;
    return nullptr;
}

// The cast is only reached after the space and type checks confirm a parameter value event.
void Instance::apply_param_event(const clap_event_header_t* e) {
    if (e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE) return;
    const auto* ev = reinterpret_cast<const clap_event_param_value_t*>(e);
    if (framework::Parameter* p = find_param(ev->param_id)) p->set_plain(ev->value);
}

// Pops until the queue is empty. Edits whose index is past the parameter list are dropped.
void Instance::drain_edits(const clap_output_events_t* out) {
    Edit edit;
    while (edits.pop(edit)) {
        if (edit.index >= params.size()) continue;
        framework::Parameter& p = *params[edit.index];
        if (edit.kind == Edit::Kind::Value) {
            // The normalized edit is applied first, and the event carries the parameter's
            // resulting plain value, so the host sees exactly what the parameter now holds.
            p.set_normalized(edit.normalized);
            clap_event_param_value_t ev{};
            // Size, time 0 (start of block), space, type, no flags.
            ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            ev.param_id = p.hash();
            ev.cookie = nullptr;
            // The -1 wildcards make this a global value, not one tied to a note, port, channel or
            // key.
            ev.note_id = -1;
            ev.port_index = -1;
            ev.channel = -1;
            ev.key = -1;
            ev.value = p.plain();
            out->try_push(out, &ev.header);
        } else {
            clap_event_param_gesture_t ev{};
            // Any kind other than Value and Begin is sent as a gesture end.
            const uint16_t type = edit.kind == Edit::Kind::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
            ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
            ev.param_id = p.hash();
            out->try_push(out, &ev.header);
        }
    }
}

// push is shared by the three edit calls; after detach, instance_ is null and the edit is silently
// dropped.
void ClapHostContext::push(const Edit& edit) {
    Instance* inst = instance_.load();
    if (!inst) return;
    inst->edits.push(edit);
    // Outside process() the host drains the queue through params.flush().
    if (!inst->processing.load() && inst->host_params && inst->host_params->request_flush)
        inst->host_params->request_flush(inst->host);
}
// [gui]
void ClapHostContext::begin_set_parameter(std::uint32_t index) { push({Edit::Kind::Begin, index, 0.0}); }
// [gui]
void ClapHostContext::set_parameter_normalized(std::uint32_t index, double normalized) {
    push({Edit::Kind::Value, index, normalized});
}
// [gui]
void ClapHostContext::end_set_parameter(std::uint32_t index) { push({Edit::Kind::End, index, 0.0}); }
// [gui]
void ClapHostContext::request_callback() {
    // Does nothing once detached or when the host has no request_callback.
    Instance* inst = instance_.load();
    if (inst && inst->host->request_callback) inst->host->request_callback(inst->host);
}
// [gui]
bool ClapHostContext::request_resize(std::uint32_t width, std::uint32_t height) {
    Instance* inst = instance_.load();
    // false when detached, or when the host has no gui extension or no resize call.
    if (!inst || !inst->host_gui || !inst->host_gui->request_resize) return false;
    return inst->host_gui->request_resize(inst->host, width, height);
}
// [gui] The editor ticks from the host's timer-support callback, on the main thread, as mark_dirty requires.
void ClapHostContext::mark_dirty() {
    Instance* inst = instance_.load();
    // Tells the host the saved state changed, when the host offers the state extension.
    if (inst && inst->host_state && inst->host_state->mark_dirty) inst->host_state->mark_dirty(inst->host);
}

// [gui] On the main thread, where the editor ticks from the host's timer.
std::string ClapHostContext::midi_port_status() {
    Instance* inst = instance_.load();
    // An empty string covers a detached context, a missing extension or a missing get.
    if (!inst || !inst->host_midi_port_status || !inst->host_midi_port_status->get) return {};
    const char* line = inst->host_midi_port_status->get(inst->host);
    // A null line from the host also becomes an empty string.
    return line ? line : "";
}

const clap_plugin_t* create_instance(const clap_host_t* host, const framework::Description& description,
                                     const clap_plugin_descriptor_t* descriptor) {
    // The Instance lives until the host calls destroy, which deletes it through plugin_data.
    auto* inst = new Instance(host, description, descriptor);
    return &inst->clap;
}

} // namespace velto_plugin::clap
