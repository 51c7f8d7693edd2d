#pragma once
// Opens a web address or a folder with the desktop's opener (xdg-open) without waiting for it.

#include <string>

namespace harmel::editor {

// Starts "xdg-open <target>" on a detached thread that reaps the child; failures are silent because
// the desktop shows nothing useful to recover from.
void open_with_desktop(std::string target);

} // namespace harmel::editor
