#pragma once
// CLAP output events of the probe (probe_plugin.hpp) in a comparable form.
#include "clap_host.hpp"

#include <string>
#include <vector>

namespace probe {

// A CLAP output event in a comparable form.
inline std::string describe(const clap_event_header_t* e) {
    switch (e->type) {
    case CLAP_EVENT_PARAM_GESTURE_BEGIN:
        return "begin " + std::to_string(reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id);
    case CLAP_EVENT_PARAM_GESTURE_END:
        return "end " + std::to_string(reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id);
    case CLAP_EVENT_PARAM_VALUE: {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
        return "value " + std::to_string(v->param_id) + " " + std::to_string(v->value);
    }
    default:
        return "other " + std::to_string(e->type);
    }
}

inline std::vector<std::string> describe_all(const test_host::EventList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.events.size(); ++i)
        out.push_back(describe(list.at(i)));
    return out;
}

} // namespace probe
