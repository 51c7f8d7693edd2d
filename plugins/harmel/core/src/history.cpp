/*
 * Keeps a bounded undo stack and a redo stack of labelled edits.
 */
#include "harmel_core/history.hpp"

namespace harmel_core {

// A new edit drops everything that could be redone.
void EditHistory::record(EditEntry entry) {
    redo.clear();
    push_undo(std::move(entry));
}

void EditHistory::push_undo(EditEntry entry) {
    while (undo.size() >= UNDO_LIMIT) undo.pop_front();
    undo.push_back(std::move(entry));
}

void EditHistory::clear() {
    undo.clear();
    redo.clear();
}

// The labels of the edits an undo or redo would act on next, or none for an empty side.
std::pair<std::optional<std::string>, std::optional<std::string>> EditHistory::labels() const {
    std::optional<std::string> undo_label;
    std::optional<std::string> redo_label;
    if (!undo.empty()) undo_label = undo.back().label;
    if (!redo.empty()) redo_label = redo.back().label;
    return {undo_label, redo_label};
}

} // namespace harmel_core
