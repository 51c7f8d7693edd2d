// The plug-in's editor factory: a new bridge to the host, the editor, and the embedded window.
#include <memory>

#include "editor/editor.hpp"
#include "plugin/editor_entry.hpp"
#include "plugin/harmel_plugin.hpp"
#include "velto_ui/embedded_editor.hpp"

namespace harmel {

std::unique_ptr<velto_plugin::framework::Editor>
create_editor(HarmelPlugin& plugin, std::shared_ptr<velto_plugin::framework::HostContext> host_context) {
    auto bridge = std::make_shared<EditorBridge>(plugin.shared(), plugin.harmel_params());
    HostRef host(bridge);
    // The window is created when the host attaches it; the bridge can take the host's context now, as
    // edits only flow once the window draws.
    if (host_context) host.attach(host_context);
    auto client = std::make_unique<editor::Editor>(plugin.shared(), host);
    return std::make_unique<velto_ui::EmbeddedEditor>(std::move(client), std::move(host_context), "Velto Harmel");
}

} // namespace harmel
