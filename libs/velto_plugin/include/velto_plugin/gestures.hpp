#pragma once
// Bookkeeping of parameter edits (gestures) opened from an editor, so that every begin sent to the
// host is matched by exactly one end. The list's mutex is never held while calling the host.

#include "velto_plugin/framework/editor.hpp"
#include "velto_plugin/framework/parameter.hpp"

#include <mutex>
#include <span>
#include <vector>

namespace velto_plugin::gestures {

using framework::HostContext;
using framework::Parameter;

class ParameterGestures {
public:
    // Ends every open edit of a parameter found in `params`, in list order; empties the list.
    void finish(HostContext& host, std::span<Parameter* const> params);
    bool is_open(const Parameter* param) const;
    // Appends; false when it was already open.
    bool open(const Parameter* param);
    void close(const Parameter* param);
    std::size_t open_count() const;

private:
    mutable std::mutex mutex_;
    std::vector<const Parameter*> open_;
};

class GestureSetter {
public:
    GestureSetter(HostContext& host, ParameterGestures& gestures, std::span<Parameter* const> params)
        : host_(host), gestures_(gestures), params_(params) {}
    void begin_set_parameter(const Parameter& param);
    void set_parameter_normalized(const Parameter& param, double normalized);

private:
    std::uint32_t index_of(const Parameter& param) const;
    HostContext& host_;
    ParameterGestures& gestures_;
    std::span<Parameter* const> params_;
};

} // namespace velto_plugin::gestures
