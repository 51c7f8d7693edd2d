#pragma once
// Opens a web address or a folder with the desktop's opener (xdg-open) without waiting for it.

#include <string>

namespace harmel::editor {

// Starts "xdg-open <target>" as the grandchild of a short-lived intermediate ("setsid --fork"), which
// is reaped before returning: no thread of ours waits on the opener and no child of ours is left
// behind, so the host may unload the plug-in at any time. The target is one argument; no shell reads it.
// True when the intermediate ran and forked; whether the desktop could open the target is not known.
bool open_with_desktop(std::string target);

} // namespace harmel::editor
