#pragma once
// The editor's path to the host for parameter edits: the editor records a value in the runtime
// (Shared::edit_parameter), then asks its HostRef to pass pending values to the host as complete or
// open edits. The same call tells the host that a Set edit changed the state it saves. All HostRef operations run on the editor's thread; no mutex is held while calling the host.

#include "harmel_core/runtime.hpp"
#include "harmel_params.hpp"
#include "velto_plugin/framework/editor.hpp"
#include "velto_plugin/gestures.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace harmel {

struct EditorBridge {
    EditorBridge(std::shared_ptr<harmel_core::Shared> runtime, std::shared_ptr<HarmelParams> parameters)
        : shared(std::move(runtime)), params(std::move(parameters)) {}

    std::shared_ptr<harmel_core::Shared> shared;
    std::shared_ptr<HarmelParams> params;
    std::mutex context_mutex;
    std::optional<std::shared_ptr<velto_plugin::framework::HostContext>> context;
    velto_plugin::gestures::ParameterGestures gestures;

    std::shared_ptr<velto_plugin::framework::HostContext> host_context();
};

// The normalised value the host is given for a plain value the editor asked for (index as in HarmelParams).
double edit_request_normalized(const HarmelParams& params, std::size_t index, double value);

class HostRef {
public:
    HostRef() = default;
    explicit HostRef(std::shared_ptr<EditorBridge> bridge) : bridge_(std::move(bridge)) {}

    bool empty() const { return !bridge_; }
    const std::shared_ptr<EditorBridge>& bridge() const { return bridge_; }

    // Stores the host context, replacing any earlier one.
    void attach(std::shared_ptr<velto_plugin::framework::HostContext> context);
    // Sends every pending edit request, in index order, and marks the host's state dirty after a Set
    // edit; keeps both pending until a context is attached.
    void request_callback();
    // Opens an edit of the parameter (a drag starts).
    void begin_parameter(std::size_t index);
    // Ends every open edit.
    void finish_gestures();
    // The host's line about the MIDI port that carries the plug-in's output; empty when it has none.
    std::string midi_port_status() const;

private:
    std::shared_ptr<EditorBridge> bridge_;
};

} // namespace harmel
