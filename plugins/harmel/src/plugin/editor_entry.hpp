#pragma once
// The one function through which the plug-in asks the editor code for a window. Implemented by the
// editor (target harmel_editor); the plug-in offers an editor to hosts only when it is linked.

#include "velto_plugin/framework/editor.hpp"

#include <memory>

namespace harmel {

class HarmelPlugin;

// [main] Builds the EditorBridge from the plug-in and the host context and returns the editor window.
std::unique_ptr<velto_plugin::framework::Editor> create_editor(HarmelPlugin& plugin,
                                                               std::shared_ptr<velto_plugin::framework::HostContext> host);

} // namespace harmel
