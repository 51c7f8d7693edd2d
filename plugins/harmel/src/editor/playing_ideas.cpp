// Placeholder until the playing-ideas popup lands.
#include "editor/editor.hpp"

namespace harmel::editor {

void Editor::playing_ideas(const std::string& /*hint*/) {}

} // namespace harmel::editor
