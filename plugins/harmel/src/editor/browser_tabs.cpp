// Placeholder until the library area's tab buttons land.
#include "editor/editor.hpp"

namespace harmel::editor {

void Editor::browser_tabs() {}
void Editor::follow_active_scale() {}

} // namespace harmel::editor
