// CLAP module entry functions and the plug-in factory.
#include "instance.hpp"
#include "velto_plugin/clap/entry.hpp"

#include <clap/plugin-factory.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace velto_plugin::clap {

namespace {

// The description and the descriptor are bound once, on first use, for the life of the library.
struct Bound {
    const framework::Description* description = nullptr;
    // An own copy of the feature pointers, so a terminator can be added without touching the
    // description's span.
    std::vector<const char*> features;
    clap_plugin_descriptor_t descriptor{};
};

Bound& bound() {
    static Bound b;
    return b;
}

// Runs its body once per library, so the first description passed is kept and later ones are
// ignored; the returned reference is always the one shared Bound.
const Bound& bind(const framework::Description& d) {
    static std::once_flag once;
    std::call_once(once, [&] {
        Bound& b = bound();
        b.description = &d;
        b.features.assign(d.clap_features.begin(), d.clap_features.end());
        // CLAP reads the feature list up to a null entry, so one is appended; the vector never
        // changes afterwards, which keeps data() valid for the descriptor.
        b.features.push_back(nullptr);
        b.descriptor.clap_version = clap_version_t{1, 2, 2};
        b.descriptor.id = d.clap_id;
        b.descriptor.name = d.name;
        b.descriptor.vendor = d.vendor;
        b.descriptor.url = d.url;
        b.descriptor.manual_url = "";
        b.descriptor.support_url = "";
        b.descriptor.version = d.version;
        b.descriptor.description = d.description;
        b.descriptor.features = b.features.data();
    });
    return bound();
}

// [any]
uint32_t factory_get_plugin_count(const clap_plugin_factory_t*) { return 1; }
// [any]
const clap_plugin_descriptor_t* factory_get_plugin_descriptor(const clap_plugin_factory_t*, uint32_t index) {
    // The factory reports one plug-in, so only index 0 has a descriptor.
    return index == 0 ? &bound().descriptor : nullptr;
}
// [main]
const clap_plugin_t* factory_create_plugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* plugin_id) {
    const Bound& b = bound();
    // Only the bound plug-in's id creates an instance; a null id or host gives none.
    if (!plugin_id || !host || std::strcmp(plugin_id, b.descriptor.id) != 0) return nullptr;
    return create_instance(host, *b.description, &b.descriptor);
}

const clap_plugin_factory_t factory{factory_get_plugin_count, factory_get_plugin_descriptor, factory_create_plugin};

} // namespace

bool entry_init(const char*) {
    framework::mark_logging_initialised();
    return true;
}

void entry_deinit() {}

const void* entry_get_factory(const framework::Description& description, const char* factory_id) {
    // Binding happens before the id check, so even a request for another factory binds the
    // description.
    bind(description);
    if (!factory_id || std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) != 0) return nullptr;
    return &factory;
}

} // namespace velto_plugin::clap
