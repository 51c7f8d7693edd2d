/*
 * Decides the Set panel's rows, drop points and selection from two 32-bit slot masks, without
 * drawing. A slot drag goes through slot_drop_position for the insertion point, then
 * move_destination for the slot it ends in, then remap_after_move for the other remembered
 * indices; follow_active is given the previous frame's active and selected slots.
 */
#include "editor/set_view.hpp"

#include <bit>

namespace harmel::editor {

namespace {
constexpr std::size_t SLOTS = 32;
}

std::vector<std::size_t> SetView::rows() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < SLOTS; ++i) {
        if (has_row(i)) out.push_back(i);
    }
    return out;
}

// All 32 bits set in the union means every slot already has a row.
bool SetView::has_free_slot() const { return (occupied | allocated) != 0xFFFFFFFFu; }

const char* SetView::clear_tooltip(std::size_t slot) const {
    // Any set bit above `slot` in `occupied` means an occupied slot follows it; past slot 31
    // nothing can follow, and the guard also keeps the shift below 32.
    const std::uint32_t after = slot + 1 >= SLOTS ? 0u : occupied >> (slot + 1);
    return after == 0 ? REMOVE_SLOT_TOOLTIP : CLEAR_SLOT_TOOLTIP;
}

std::size_t SetView::append_move_target() const {
    // Index of the highest set bit: 0b1010 has 28 leading zeros, giving 31 - 28 = 3.
    return occupied == 0 ? 0 : static_cast<std::size_t>(31 - std::countl_zero(occupied));
}

std::size_t slot_drop_position(std::size_t row_slot, float row_top, float row_bottom, std::optional<float> pointer_y) {
    const bool upper = pointer_y && *pointer_y < (row_top + row_bottom) * 0.5f;
    return upper ? row_slot : row_slot + 1;
}

std::size_t move_destination(std::size_t from, std::size_t insertion) {
    // Taking `from` out shifts the later slots up by one, so from 2 dropped at insertion 5 ends in
    // slot 4.
    return from < insertion ? insertion - 1 : insertion;
}

std::size_t remap_after_move(std::size_t index, std::size_t from, std::size_t to) {
    if (index == from) return to;
    if (from < index && index <= to) return index - 1;
    if (to <= index && index < from) return index + 1;
    return index;
}

std::optional<std::size_t> remap_after_remove(std::size_t index, std::size_t removed) {
    if (index == removed) return std::nullopt;
    return index > removed ? index - 1 : index;
}

Following follow_active(std::size_t active, std::optional<std::size_t> last_active, bool targets_slot,
                        std::size_t selected, std::optional<std::size_t> last_selected) {
    Following out{selected, std::nullopt};
    const bool active_changed = !last_active || *last_active != active;
    // The selection moves to a new active slot only when it sat on the previous active slot and
    // the panel targets no slot.
    if (last_active && active_changed && !targets_slot && selected == *last_active) out.selected = active;
    if (active_changed) {
        out.scroll_to = active;
    } else if (!last_selected || *last_selected != out.selected) {
        out.scroll_to = out.selected;
    }
    return out;
}

} // namespace harmel::editor
