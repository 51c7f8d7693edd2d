#pragma once
// The program's own VST3 plug-in factory (interfaces IPluginFactory, IPluginFactory2, IPluginFactory3)
// for the single class of one plug-in description.

#include "velto_plugin/framework/plugin.hpp"

#include <travesty/factory.h>

#include <atomic>
#include <string>

namespace velto_plugin::vst3 {

class Factory {
public:
    // [main] A new factory, reference count 1; returns its interface pointer.
    static void* create(const framework::Description& description);

    explicit Factory(const framework::Description& description);

    // COM layout: the host's interface pointer points at `vtable_`.
    const v3_plugin_factory_cpp* vtable_;
    std::atomic<std::uint32_t> refcount_{1};
    const framework::Description& description;
    v3_tuid class_id;
    std::string name, vendor, version, url, email;
    std::string sub_categories; // "Fx|Tools"
};

} // namespace velto_plugin::vst3
