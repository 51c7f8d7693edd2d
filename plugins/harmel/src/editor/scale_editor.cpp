// Placeholder until the scale editor panel lands.
#include "editor/editor.hpp"

namespace harmel::editor {

void Editor::edit_panel(float /*height*/) {}

void DraftHistory::observe(const harmel_core::DraftState& /*before*/, const harmel_core::DraftState& /*after*/,
                           bool /*pointer_down*/, Clock::time_point /*now*/) {}
std::optional<harmel_core::DraftState> DraftHistory::step(const harmel_core::DraftState& /*current*/,
                                                          bool /*forward*/) {
    return std::nullopt;
}
void DraftHistory::finish_pending() {}

} // namespace harmel::editor
