#pragma once
// The CLAP side of the wrapper: the module entry functions and the plug-in factory for one
// plug-in description. The exported `clap_entry` object itself is defined by the plug-in binary.

#include "velto_plugin/framework/plugin.hpp"

namespace velto_plugin::clap {

// [main] clap_plugin_entry.init: sets the one-time logging flag; the path is ignored.
bool entry_init(const char* plugin_path);
// [main] clap_plugin_entry.deinit: nothing to undo.
void entry_deinit();
// [any] clap_plugin_entry.get_factory: the plug-in factory for "clap.plugin-factory", otherwise null.
// The first call binds the description for the life of the library.
const void* entry_get_factory(const framework::Description& description, const char* factory_id);

} // namespace velto_plugin::clap
