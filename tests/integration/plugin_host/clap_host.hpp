/*
 * Test-side host for a CLAP plug-in. ClapHost gives the plug-in a host struct whose callbacks only
 * count what the plug-in asks for. ClapInstance runs one plug-in through init, activate and
 * start_processing in its constructor and undoes them in reverse in its destructor. EventList
 * keeps each event as a copy of its bytes and serves as both the input and the output queue, so
 * process() feeds one list in and returns another holding what the plug-in pushed. OStream and
 * IStream move state at most seven bytes per call, so a plug-in must loop until its save or load
 * is complete.
 */
#pragma once
// A small CLAP host for tests: loads an entry, creates instances, runs blocks with events, and moves
// state through streams that transfer only a few bytes per call (as real hosts may).

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace test_host {

// Every C callback below finds this object again through host_data, which holds this. A ClapHost
// must therefore stay at one address and must not be copied once a plug-in has been given &host.
struct ClapHost {
    clap_host_t host{};
    clap_host_params_t params{};
    clap_host_state_t state{};
    // Tallies read by tests: request_flush calls, mark_dirty calls, request_callback calls and
    // params rescan calls.
    int flush_requests = 0;
    int dirty_marks = 0;
    int callback_requests = 0;
    int rescans = 0;
    // The host side of an extension these headers lack ("clap.note-name"), when a test offers one.
    const void* note_name = nullptr;
    int note_names_changed = 0;

    ClapHost() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "harmel-test-host";
        host.vendor = "test";
        host.url = "";
        host.version = "1";
        // Only the params, state and note-name ids get an answer. For note-name it returns
        // whatever note_name holds, which is null until a test sets it, so by default the plug-in
        // sees that extension as absent.
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            auto* self = static_cast<ClapHost*>(h->host_data);
            if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &self->params;
            if (!std::strcmp(id, CLAP_EXT_STATE)) return &self->state;
            if (!std::strcmp(id, "clap.note-name")) return self->note_name;
            return nullptr;
        };
        // Restart and process requests are accepted and ignored.
        host.request_restart = [](const clap_host_t*) {};
        host.request_process = [](const clap_host_t*) {};
        host.request_callback = [](const clap_host_t* h) { static_cast<ClapHost*>(h->host_data)->callback_requests++; };
        params.rescan = [](const clap_host_t* h, clap_param_rescan_flags) { static_cast<ClapHost*>(h->host_data)->rescans++; };
        params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [](const clap_host_t* h) { static_cast<ClapHost*>(h->host_data)->flush_requests++; };
        state.mark_dirty = [](const clap_host_t* h) { static_cast<ClapHost*>(h->host_data)->dirty_marks++; };
    }
};

// Events as raw bytes, kept in order.
struct EventList {
    // Each entry holds exactly header.size bytes copied from one event, in insertion order, so
    // data() can be cast back to that event's struct.
    std::vector<std::vector<unsigned char>> events;
    // The bytes of each SysEx event pushed out, copied: its buffer lives only until process() returns.
    std::vector<std::vector<unsigned char>> sysex;
    clap_input_events_t in{};
    clap_output_events_t out{};

    EventList() {
        in.ctx = this;
        in.size = [](const clap_input_events_t* l) { return static_cast<uint32_t>(static_cast<EventList*>(l->ctx)->events.size()); };
        // An index past the end gives null rather than reading out of bounds.
        in.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            auto* self = static_cast<EventList*>(l->ctx);
            return i < self->events.size() ? reinterpret_cast<const clap_event_header_t*>(self->events[i].data()) : nullptr;
        };
        out.ctx = this;
        // Every push succeeds and the event is copied. A SysEx event also gets its payload copied
        // into sysex, because the copied event still points at the plug-in's buffer.
        out.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
            auto* self = static_cast<EventList*>(l->ctx);
            self->add(e);
            if (e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_MIDI_SYSEX) {
                const auto* m = reinterpret_cast<const clap_event_midi_sysex_t*>(e);
                self->sysex.emplace_back(m->buffer, m->buffer + m->size);
            }
            return true;
        };
    }
    // Copies e->size bytes from the header onward, so e must head a complete event whose size
    // field is right.
    void add(const clap_event_header_t* e) {
        const auto* p = reinterpret_cast<const unsigned char*>(e);
        events.emplace_back(p, p + e->size);
    }
    template <class T>
    void add(const T& e) { add(&e.header); }
    const clap_event_header_t* at(std::size_t i) const { return reinterpret_cast<const clap_event_header_t*>(events[i].data()); }
    // Reinterprets the stored bytes; the caller must pick a T that matches the event at index i.
    template <class T>
    const T& as(std::size_t i) const { return *reinterpret_cast<const T*>(events[i].data()); }
};

// Note event on port 0, channel 0, with note_id -1 and flags 0. The type is passed through, for
// example CLAP_EVENT_NOTE_ON or CLAP_EVENT_NOTE_OFF.
inline clap_event_note_t note(uint16_t type, uint32_t time, int16_t key, double velocity) {
    clap_event_note_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    e.note_id = -1;
    e.port_index = 0;
    e.channel = 0;
    e.key = key;
    e.velocity = velocity;
    return e;
}

inline clap_event_midi_t midi(uint32_t time, unsigned char a, unsigned char b, unsigned char c) {
    clap_event_midi_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    e.port_index = 0;
    e.data[0] = a;
    e.data[1] = b;
    e.data[2] = c;
    return e;
}

// The -1 values for note_id, port, channel and key are CLAP wildcards, so the change applies to
// the parameter as a whole rather than to one note.
inline clap_event_param_value_t param_value(uint32_t time, clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    return e;
}

// Takes at most chunk bytes per write and reports how many it took, so a plug-in that ignores a
// short write loses data. With chunk 7, a 20-byte save needs writes of 7, 7 and 6 bytes.
struct OStream {
    std::string data;
    std::size_t chunk = 7;
    clap_ostream_t stream{this, [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
        auto* self = static_cast<OStream*>(s->ctx);
        const std::size_t n = std::min<std::size_t>(size, self->chunk);
        self->data.append(static_cast<const char*>(buffer), n);
        return static_cast<int64_t>(n);
    }};
};

struct IStream {
    std::string data;
    std::size_t pos = 0;
    std::size_t chunk = 7;
    explicit IStream(std::string bytes) : data(std::move(bytes)) {}
    // Returns the smallest of the request, chunk and the bytes left, and 0 once the data is used
    // up. For example, 10 bytes read with chunk 7 come back as 7, then 3, then 0.
    clap_istream_t stream{this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
        auto* self = static_cast<IStream*>(s->ctx);
        const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(size), self->chunk, self->data.size() - self->pos});
        std::memcpy(buffer, self->data.data() + self->pos, n);
        self->pos += n;
        return static_cast<int64_t>(n);
    }};
};

// How far a host has taken an instance: created only, activated, or running blocks.
enum class Stage { Created, Activated, Processing };

// One instance with its extensions, by default activated and processing stereo blocks.
class ClapInstance {
public:
    // If the factory refuses the id, nothing else runs: plugin() returns null and the destructor
    // does nothing.
    ClapInstance(const clap_plugin_factory_t* factory, const char* id, ClapHost& host,
                 Stage stage = Stage::Processing)
        : plugin_(factory->create_plugin(factory, &host.host, id)), stage_(stage) {
        if (!plugin_) return;
        plugin_->init(plugin_);
        // Extensions are queried after init, as CLAP requires. Any of these pointers is null when
        // the plug-in lacks that extension.
        params = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        audio_ports = static_cast<const clap_plugin_audio_ports_t*>(plugin_->get_extension(plugin_, CLAP_EXT_AUDIO_PORTS));
        note_ports = static_cast<const clap_plugin_note_ports_t*>(plugin_->get_extension(plugin_, CLAP_EXT_NOTE_PORTS));
        latency = static_cast<const clap_plugin_latency_t*>(plugin_->get_extension(plugin_, CLAP_EXT_LATENCY));
        // Activation uses 48 kHz with 1 to 4096 frames per block, so process() must not be given
        // more than 4096 frames.
        if (stage_ != Stage::Created) plugin_->activate(plugin_, 48000.0, 1, 4096);
        if (stage_ == Stage::Processing) plugin_->start_processing(plugin_);
    }
    // Tears down in the reverse order of the constructor, undoing only the stages it reached.
    ~ClapInstance() {
        if (!plugin_) return;
        if (stage_ == Stage::Processing) plugin_->stop_processing(plugin_);
        if (stage_ != Stage::Created) plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
    }
    // Copying is deleted so that only one object ever destroys the plug-in.
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap_plugin_t* plugin() const { return plugin_; }

    // Linear search over the parameter infos by display name; returns CLAP_INVALID_ID when no name
    // matches.
    clap_id param_id(const char* name) const {
        for (uint32_t i = 0; i < params->count(plugin_); ++i) {
            clap_param_info_t info{};
            params->get_info(plugin_, i, &info);
            if (!std::strcmp(info.name, name)) return info.id;
        }
        return CLAP_INVALID_ID;
    }
    // If get_value leaves v untouched, the caller sees -1. The bool that get_value returns is not
    // checked.
    double value(clap_id id) const {
        double v = -1;
        params->get_value(plugin_, id, &v);
        return v;
    }
    // When value_to_text fails, the result is the literal "<refused>", so tests can compare it as
    // a string.
    std::string text(clap_id id, double v) const {
        char buf[256] = {};
        if (!params->value_to_text(plugin_, id, v, buf, sizeof buf)) return "<refused>";
        return buf;
    }

    // Runs one block of `frames` with the given input events; returns the output events.
    EventList process(EventList& in, uint32_t frames = 512) {
        // Each call refills both inputs with 0.25 and zeroes both outputs, so output() shows only
        // this block. The buffers are members so they outlive the call.
        input_.assign(2, std::vector<float>(frames, 0.25f));
        output_.assign(2, std::vector<float>(frames, 0.0f));
        float* in_ptrs[2] = {input_[0].data(), input_[1].data()};
        float* out_ptrs[2] = {output_[0].data(), output_[1].data()};
        // Two 32-bit channels, no 64-bit buffers, latency 0 and constant mask 0.
        clap_audio_buffer_t audio_in{in_ptrs, nullptr, 2, 0, 0};
        clap_audio_buffer_t audio_out{out_ptrs, nullptr, 2, 0, 0};
        EventList out;
        clap_process_t p{};
        // In CLAP, a steady_time of -1 means unknown. A null transport means there is no transport
        // information.
        p.steady_time = -1;
        p.frames_count = frames;
        p.transport = nullptr;
        p.audio_inputs = &audio_in;
        p.audio_outputs = &audio_out;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = &in.in;
        p.out_events = &out.out;
        // The status is kept so tests can check it after each block.
        last_status = plugin_->process(plugin_, &p);
        return out;
    }
    const std::vector<std::vector<float>>& output() const { return output_; }

    // "<failed>" marks a refused save; it cannot be mistaken for a real chunk, which starts with 8
    // length bytes.
    std::string save() const {
        OStream out;
        if (!state->save(plugin_, &out.stream)) return "<failed>";
        return out.data;
    }
    bool load(std::string bytes) const {
        IStream in(std::move(bytes));
        return state->load(plugin_, &in.stream);
    }

    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* audio_ports = nullptr;
    const clap_plugin_note_ports_t* note_ports = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    // Reads CLAP_PROCESS_ERROR until the first process() call.
    clap_process_status last_status = CLAP_PROCESS_ERROR;

private:
    const clap_plugin_t* plugin_;
    Stage stage_;
    std::vector<std::vector<float>> input_, output_;
};

// The CLAP chunk framing: u64 little-endian length, then the document.
inline std::string clap_chunk(const std::string& json) {
    // Worked example: a 300-byte document (0x12C) gets the prefix bytes 0x2C, 0x01 and then six
    // zero bytes.
    std::string out(8, '\0');
    const std::uint64_t n = json.size();
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    return out + json;
}

} // namespace test_host
