/*
 * Carries the editor's parameter edits and its project-edited flag to the host through whatever
 * host context is attached. EditorBridge keeps the context behind context_mutex. Each HostRef call
 * copies the shared_ptr out under that lock and then calls the host with no lock held.
 * edit_request_normalized turns each pending plain value into the normalised value handed to the
 * GestureSetter, which request_callback drives in index order.
 */
#include "editor_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace harmel {

using velto_plugin::framework::ParamKind;
using velto_plugin::gestures::GestureSetter;

// Returns a copy, so the context stays alive after the lock is released even if attach replaces it
// meanwhile. The result is null when nothing was ever attached.
std::shared_ptr<velto_plugin::framework::HostContext> EditorBridge::host_context() {
    std::lock_guard lock(context_mutex);
    return context ? *context : nullptr;
}

double edit_request_normalized(const HarmelParams& params, std::size_t index, double value) {
    const auto& p = params.param(index);
    const double span = p.max() - p.min();
    switch (p.kind()) {
    // Example: for transpose (range -24 to 24), a request of 3.7 truncates to 3 and gives (3 + 24)
    // / 48 = 0.5625. A request of 1e12 saturates to the int32 maximum and then clamps to 1.0.
    case ParamKind::Integer: {
        // Truncation toward zero into 32 bits, saturating; NaN gives 0.
        double t = std::isnan(value) ? 0.0 : std::trunc(value);
        t = std::clamp(t, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                       static_cast<double>(std::numeric_limits<std::int32_t>::max()));
        return std::clamp((t - p.min()) / span, 0.0, 1.0);
    }
    case ParamKind::Float: {
        // The value is first rounded to float precision and then clamped to the range. NaN maps to
        // the minimum's normalised value.
        const double f = static_cast<double>(static_cast<float>(value));
        if (std::isnan(f)) return p.to_normalized(p.min());
        return (std::clamp(f, p.min(), p.max()) - p.min()) / span;
    }
    // NaN compares false here, so it gives 0.0.
    case ParamKind::Boolean: return value >= 0.5 ? 1.0 : 0.0;
    }
    return 0.0;
}

// With no bridge the call does nothing, and the given context is simply dropped.
void HostRef::attach(std::shared_ptr<velto_plugin::framework::HostContext> context) {
    if (!bridge_) return;
    std::shared_ptr<velto_plugin::framework::HostContext> previous;
    {
        std::lock_guard lock(bridge_->context_mutex);
        if (bridge_->context) previous = std::move(*bridge_->context);
        bridge_->context = std::move(context);
    }
    // `previous` is released here, outside the lock.
}

std::string HostRef::midi_port_status() const {
    if (!bridge_) return {};
    const auto context = bridge_->host_context();
    return context ? context->midi_port_status() : std::string();
}

void HostRef::request_callback() {
    if (!bridge_) return;
    const auto context = bridge_->host_context();
    if (!context) return; // requests stay pending until a context is attached
    const std::uint32_t mask = bridge_->shared->take_edit_requests();
    const HarmelParams& params = *bridge_->params;
    GestureSetter setter(*context, bridge_->gestures, params.param_map());
    // Bit i of the taken mask marks a pending request for parameter i. For example, mask 0b00101
    // sends set_position and then reference_frequency.
    for (std::size_t i = 0; i < harmel_core::PARAMETER_COUNT; ++i) {
        if (!(mask & (1u << i))) continue;
        const double normalized = edit_request_normalized(params, i, bridge_->shared->edit_request(i));
        setter.set_parameter_normalized(params.param(i), normalized);
    }
    // Set edits are not parameters: without this a host may close the project without offering to save.
    if (bridge_->shared->take_project_edited()) context->mark_dirty();
}

void HostRef::begin_parameter(std::size_t index) {
    // Out-of-range indices return here instead of reaching param(), whose map_.at() would throw.
    if (!bridge_ || index >= harmel_core::PARAMETER_COUNT) return;
    const auto context = bridge_->host_context();
    if (!context) return;
    GestureSetter setter(*context, bridge_->gestures, bridge_->params->param_map());
    setter.begin_set_parameter(bridge_->params->param(index));
}

void HostRef::finish_gestures() {
    if (!bridge_) return;
    const auto context = bridge_->host_context();
    if (!context) return;
    // Uses the same gestures record that begin_parameter and request_callback's setters opened
    // edits on.
    bridge_->gestures.finish(*context, bridge_->params->param_map());
}

} // namespace harmel
