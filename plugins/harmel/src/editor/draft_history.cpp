/*
 * Groups draft edits into undo steps. observe runs each frame and keeps the first pre-change state
 * as pending. That state moves onto the undo list only after edits have stopped for SETTLE_TIME
 * and no pointer is down. step swaps the current state across the undo and redo lists.
 */
#include "editor/scale_edit_state.hpp"

namespace harmel::editor {

namespace {

void push_limited(std::deque<harmel_core::DraftState>& list, harmel_core::DraftState state) {
    if (list.size() >= HISTORY_LIMIT) list.pop_front();
    list.push_back(std::move(state));
}

} // namespace

void DraftHistory::observe(const harmel_core::DraftState& before, const harmel_core::DraftState& after,
                           bool pointer_down, Clock::time_point now) {
    // DraftState compares notes with `==`, so a NaN note counts as a change.
    if (!(before == after)) {
        // Only the earliest before-state is kept, so a drag over many frames becomes one undo
        // step.
        if (!pending) pending = before;
        redo.clear();
        last_change = now;
        return;
    }
    if (!pointer_down && last_change && now - *last_change >= SETTLE_TIME) finish_pending();
}

void DraftHistory::finish_pending() {
    if (!pending) return;
    push_limited(undo, std::move(*pending));
    pending.reset();
    last_change.reset();
}

std::optional<harmel_core::DraftState> DraftHistory::step(const harmel_core::DraftState& current, bool forward) {
    // Finishing first means an undo right after an edit returns to the state before that edit.
    finish_pending();
    auto& from = forward ? redo : undo;
    auto& to = forward ? undo : redo;
    if (from.empty()) return std::nullopt;
    harmel_core::DraftState taken = std::move(from.back());
    from.pop_back();
    push_limited(to, current);
    return taken;
}

} // namespace harmel::editor
