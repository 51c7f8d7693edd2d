/*
 * Tracks which parameters have an open host edit gesture, under one mutex, so that begin and end
 * notices to the host come in pairs. GestureSetter sends a begin only when a gesture newly opens.
 * It wraps a lone value change in its own begin, set and end. finish takes the whole open list
 * under the lock, then ends each gesture outside it, finding each host index by the parameter's
 * position in the given span.
 */
#include "velto_plugin/gestures.hpp"

#include <algorithm>

namespace velto_plugin::gestures {

bool ParameterGestures::is_open(const Parameter* param) const {
    std::lock_guard lock(mutex_);
    return std::find(open_.begin(), open_.end(), param) != open_.end();
}

bool ParameterGestures::open(const Parameter* param) {
    std::lock_guard lock(mutex_);
    // An already open gesture returns false, so the host sees one begin per gesture however often
    // begin is asked for.
    if (std::find(open_.begin(), open_.end(), param) != open_.end()) return false;
    open_.push_back(param);
    return true;
}

void ParameterGestures::close(const Parameter* param) {
    std::lock_guard lock(mutex_);
    // Swap-remove: order of the remaining edits does not matter until finish().
    if (auto it = std::find(open_.begin(), open_.end(), param); it != open_.end()) {
        *it = open_.back();
        open_.pop_back();
    }
}

std::size_t ParameterGestures::open_count() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

void ParameterGestures::finish(HostContext& host, std::span<Parameter* const> params) {
    std::vector<const Parameter*> taken;
    {
        std::lock_guard lock(mutex_);
        // Swapping the list out empties it under the lock, so the host calls below run without
        // holding the mutex.
        taken.swap(open_);
    }
    for (const Parameter* p : taken) {
        auto it = std::find(params.begin(), params.end(), p);
        if (it != params.end()) host.end_set_parameter(static_cast<std::uint32_t>(it - params.begin()));
    }
}

std::uint32_t GestureSetter::index_of(const Parameter& param) const {
    auto it = std::find(params_.begin(), params_.end(), &param);
    return static_cast<std::uint32_t>(it - params_.begin());
}

void GestureSetter::begin_set_parameter(const Parameter& param) {
    if (gestures_.open(&param)) host_.begin_set_parameter(index_of(param));
}

void GestureSetter::set_parameter_normalized(const Parameter& param, double normalized) {
    if (gestures_.is_open(&param)) {
        host_.set_parameter_normalized(index_of(param), normalized);
        return;
    }
    // With no gesture open, a single change gets its own begin and end around it, and the gesture
    // is closed again before the end is sent.
    begin_set_parameter(param);
    host_.set_parameter_normalized(index_of(param), normalized);
    gestures_.close(&param);
    host_.end_set_parameter(index_of(param));
}

} // namespace velto_plugin::gestures
