#pragma once
// The Set panel's decisions, free of drawing: which rows exist, where a drop lands, how remembered slot
// indices follow a move, and how the selection follows the active slot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace harmel::editor {

// Drag-and-drop payload types. "scale-drag" carries a library entry id as a NUL-terminated string,
// "slot-drag" a slot index as std::uint32_t.
inline constexpr const char* SCALE_DRAG = "scale-drag";
inline constexpr const char* SLOT_DRAG = "slot-drag";

inline constexpr const char* REMOVE_SLOT_TOOLTIP = "Remove this slot; no occupied slots follow it";
inline constexpr const char* CLEAR_SLOT_TOOLTIP = "Clear contents; keep this slot and its automation number";
// The clear icon's second line while it clears in place: what Shift adds.
inline constexpr const char* SHIFT_REMOVES_HINT = "Shift+click: remove this slot; later slots move up";
// The slot button's context menu.
inline constexpr const char* REMOVE_SLOT_ITEM = "Remove slot (later slots move up)";
inline constexpr const char* CLEAR_SLOT_ITEM = "Clear slot (keep its number)";

// The Set as the panel sees it: bit i of `occupied` set when slot i holds a scale.
struct SetView {
    std::uint32_t occupied = 0;
    std::uint32_t allocated = 0;

    // Slots with a row, in index order: occupied or allocated.
    std::vector<std::size_t> rows() const;
    // Some slot 0..31 is neither occupied nor allocated.
    bool has_free_slot() const;
    bool holds(std::size_t slot) const { return slot < 32 && (occupied >> slot & 1u) != 0; }
    bool has_row(std::size_t slot) const { return slot < 32 && ((occupied | allocated) >> slot & 1u) != 0; }
    // The clear icon's tooltip for a row: removing when no occupied slot follows it.
    const char* clear_tooltip(std::size_t slot) const;
    // Where dropping a slot on the append zone moves it: the last occupied slot (0 when none).
    std::size_t append_move_target() const;
};

// The insertion point of a slot drag over a row: the row's index when the pointer is in its upper half,
// else index + 1 (also when the pointer position is unknown).
std::size_t slot_drop_position(std::size_t row_slot, float row_top, float row_bottom, std::optional<float> pointer_y);
// The destination of a dragged slot for an insertion point.
std::size_t move_destination(std::size_t from, std::size_t insertion);
// A remembered slot index after moving `from` to `to`.
std::size_t remap_after_move(std::size_t index, std::size_t from, std::size_t to);

// A remembered slot index after slot `removed` was taken out and later slots moved up; nothing when it
// was the removed slot itself.
std::optional<std::size_t> remap_after_remove(std::size_t index, std::size_t removed);

// The selection following the active slot at the start of a frame.
struct Following {
    std::size_t selected = 0;
    std::optional<std::size_t> scroll_to; // the row to bring to the centre of the list
};
Following follow_active(std::size_t active, std::optional<std::size_t> last_active, bool targets_slot,
                        std::size_t selected, std::optional<std::size_t> last_selected);

} // namespace harmel::editor
