#pragma once
// Undo and redo lists of Set edits. Lives behind the history lock of Shared.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "harmel_core/state.hpp"

namespace harmel_core {

struct EditEntry {
    std::string label;
    ValidatedProject project; // the Set as it was before the change (or before the undo)
    std::size_t position = 0; // the set position right after the change
};

struct EditHistory {
    static constexpr std::size_t UNDO_LIMIT = 32;

    std::deque<EditEntry> undo; // oldest first
    std::deque<EditEntry> redo; // oldest first

    // A new edit: forgets the redo list and keeps at most UNDO_LIMIT undo entries.
    void record(EditEntry entry);
    // Appends to the undo list without touching redo (used when a redo moves an entry back).
    void push_undo(EditEntry entry);
    void clear();
    // Newest undo label, newest redo label.
    std::pair<std::optional<std::string>, std::optional<std::string>> labels() const;
};

} // namespace harmel_core
