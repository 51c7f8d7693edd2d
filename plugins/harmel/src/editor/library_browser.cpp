// Placeholder until the library browser lands.
#include "editor/editor.hpp"

namespace harmel::editor {

void Editor::library_panel(const velto_ui::layout::Rect& /*area*/, float /*height*/) {}
std::vector<const library::Entry*> Editor::filtered_scales(const library::Library& from) const {
    return from.search(search_text);
}
void Editor::choose_library_scale(const std::string& /*id*/) {}
bool Editor::direct_library_load() const { return false; }
bool Editor::library_will_append() const { return false; }
void Editor::select(const std::string& /*id*/) {}
void Editor::browse_guided_scales() {}

} // namespace harmel::editor
