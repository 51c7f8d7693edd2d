#pragma once
// Capturing a plug-in's state into a document and applying a document to it, shared by both adapters.

#include "velto_plugin/framework/plugin.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velto_plugin::framework {

// [main] The document of the current parameter values and fields.
StateDocument capture_state(Plugin& plugin, const char* version);
// [main] Decodes, validates and, only when both succeed, sets the parameters and then the fields.
// Nothing changes on failure; the error says why the state was refused.
std::expected<void, std::string> apply_state(Plugin& plugin, std::string_view json);

} // namespace velto_plugin::framework
