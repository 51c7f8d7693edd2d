// Placeholder until the Set panel lands.
#include "editor/editor.hpp"

namespace harmel::editor {

void Editor::set_panel(const velto_ui::layout::Rect& /*area*/, float /*height*/) {}
void Editor::activate_slot(std::size_t /*slot*/) {}
void Editor::begin_replace_scale(std::size_t /*slot*/) {}

} // namespace harmel::editor
