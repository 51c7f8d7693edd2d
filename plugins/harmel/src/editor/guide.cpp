// Placeholder until the listening guide lands.
#include "editor/editor.hpp"

namespace harmel::editor {

bool Editor::show_listening_guide() { return true; }

} // namespace harmel::editor
