// The four exported symbols of the plug-in binary and the plug-in's identity.
#include "harmel_plugin.hpp"
#include "velto_plugin/clap/entry.hpp"
#include "velto_plugin/vst3/factory.hpp"

#include <clap/entry.h>

namespace harmel {

namespace {

constexpr const char* clap_features[] = {"audio-effect", "utility", "stereo"};
constexpr const char* vst3_subcategories[] = {"Fx", "Tools"};

std::unique_ptr<velto_plugin::framework::Plugin> create() { return std::make_unique<HarmelPlugin>(); }

const velto_plugin::framework::Description identity{
    .name = "Velto Harmel",
    .vendor = "Velto Audio",
    .version = "0.5.0-beta.3",
    .url = "https://velto.audio/harmel",
    .email = "",
    .description = "Microtonal library, project Set and MTS-ESP tuning source",
    .clap_id = "audio.velto.harmel",
    .clap_features = clap_features,
    // Fixed for the life of the product: hosts store it in their projects.
    .vst3_class_id = {0x8E, 0x3A, 0x51, 0xC7, 0x2D, 0x94, 0x4B, 0x6F, 0xA1, 0x05, 0xE9, 0x7C, 0x33, 0xB8, 0x62, 0xD4},
    .vst3_category = "Audio Module Class",
    .vst3_subcategories = vst3_subcategories,
    .create = create,
};

// [main]
bool clap_init(const char* path) { return velto_plugin::clap::entry_init(path); }
// [main]
void clap_deinit() { velto_plugin::clap::entry_deinit(); }
// [any]
const void* clap_get_factory(const char* factory_id) { return velto_plugin::clap::entry_get_factory(identity, factory_id); }

} // namespace

const velto_plugin::framework::Description& description() { return identity; }

} // namespace harmel

extern "C" {

extern CLAP_EXPORT const clap_plugin_entry_t clap_entry;
const clap_plugin_entry_t clap_entry = {
    clap_version_t{1, 2, 2}, harmel::clap_init, harmel::clap_deinit, harmel::clap_get_factory};

// [main] A new factory object on each call, reference count 1.
__attribute__((visibility("default"))) void* GetPluginFactory() {
    return velto_plugin::vst3::Factory::create(harmel::description());
}
// [main] The library handle is ignored.
__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    velto_plugin::framework::mark_logging_initialised();
    return true;
}
// [main]
__attribute__((visibility("default"))) bool ModuleExit() { return true; }
}
