#pragma once
// One CLAP plug-in instance: the clap_plugin_t handed to the host, around a framework::Plugin.

#include "edit_queue.hpp"
#include "velto_plugin/framework/plugin.hpp"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <velto_plugin/abi/midi_port_status.h>

#include <atomic>
#include <memory>
#include <vector>

namespace velto_plugin::clap {

class ClapHostContext;

struct Instance {
    Instance(const clap_host_t* host, const framework::Description& description, const clap_plugin_descriptor_t* descriptor);
    ~Instance();

    clap_plugin_t clap{};
    const clap_host_t* host;
    const framework::Description& description;
    std::unique_ptr<framework::Plugin> plugin;
    std::span<framework::Parameter* const> params;

    const clap_host_params_t* host_params = nullptr;
    const clap_host_gui_t* host_gui = nullptr;
    const clap_host_timer_support_t* host_timer = nullptr;
    const clap_host_thread_check_t* host_thread_check = nullptr;
    const clap_host_state_t* host_state = nullptr;
    const velto_host_midi_port_status_t* host_midi_port_status = nullptr;

    std::atomic<bool> processing{false};
    EditQueue edits;
    std::vector<std::uint32_t> note_events; // indices of the block's note/MIDI events, reserved once

    std::shared_ptr<ClapHostContext> gui_context;
    std::unique_ptr<framework::Editor> editor;
    clap_id timer_id = CLAP_INVALID_ID;

    framework::Parameter* find_param(clap_id id) const;
    // [audio, or main while not processing] Applies the host's parameter events.
    void apply_param_event(const clap_event_header_t* event);
    // [audio, or main while not processing] Turns queued editor edits into output events.
    void drain_edits(const clap_output_events_t* out);
};

// The editor's way to the host: edits become output events at the next process() or flush().
class ClapHostContext final : public framework::HostContext {
public:
    explicit ClapHostContext(Instance* instance) : instance_(instance) {}
    void detach() { instance_.store(nullptr); }
    void begin_set_parameter(std::uint32_t index) override;
    void set_parameter_normalized(std::uint32_t index, double normalized) override;
    void end_set_parameter(std::uint32_t index) override;
    void request_callback() override;
    bool request_resize(std::uint32_t width, std::uint32_t height) override;
    void mark_dirty() override;
    std::string midi_port_status() override;

private:
    void push(const Edit& edit);
    std::atomic<Instance*> instance_;
};

const clap_plugin_t* create_instance(const clap_host_t* host, const framework::Description& description,
                                     const clap_plugin_descriptor_t* descriptor);

} // namespace velto_plugin::clap
