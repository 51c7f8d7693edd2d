#pragma once
// The single VST3 object of a plug-in instance: component, audio processor, edit controller and
// MIDI mapping, each as one interface slot of this object.

#include "com.hpp"
#include "midi_params.hpp"
#include "velto_plugin/framework/plugin.hpp"

#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/events.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace velto_plugin::vst3 {

class Component {
public:
    // [main] Creates an instance and queries it for `iid`; the query's result is returned.
    static v3_result create(const framework::Description& description, const v3_tuid iid, void** instance);

    explicit Component(const framework::Description& description);
    ~Component();

    uint32_t ref() { return refcount_.fetch_add(1) + 1; }
    uint32_t unref();
    v3_result query(const v3_tuid iid, void** obj);

    framework::Parameter* find_param(v3_param_id id) const;

    Slot<v3_component_cpp, Component> component_slot;
    Slot<v3_audio_processor_cpp, Component> processor_slot;
    Slot<v3_edit_controller_cpp, Component> controller_slot;
    Slot<v3_midi_mapping_cpp, Component> midi_slot;

    const framework::Description& description;
    std::unique_ptr<framework::Plugin> plugin;
    std::span<framework::Parameter* const> params;
    v3_component_handler** handler = nullptr;
    std::string last_state; // bytes of the last state applied, so the controller side does not apply it twice
    std::vector<v3_event> events; // the block's events, reserved once
    // Last value of each MIDI controller parameter: set by the host on the main thread and by the
    // audio thread's parameter changes, read back by the host.
    std::array<std::atomic<double>, MIDI_PARAM_COUNT> midi_values;

private:
    std::atomic<uint32_t> refcount_{1};
};

// FUnknown and IPluginBase entries of every interface of the object: component and controller are one
// object with one reference count, so all their vtables share these.
// [any]
v3_result component_query_interface(void* self, const v3_tuid iid, void** obj);
uint32_t component_ref(void* self);
uint32_t component_unref(void* self);
// [main]
v3_result component_initialize(void* self, v3_funknown** context);
v3_result component_terminate(void* self);
inline constexpr v3_funknown COMPONENT_UNKNOWN{component_query_interface, component_ref, component_unref};
inline constexpr v3_plugin_base COMPONENT_BASE{component_initialize, component_terminate};

// The editor view (IPlugView) of a component; defined in view.cpp.
void* create_view(Component& component);

} // namespace velto_plugin::vst3
