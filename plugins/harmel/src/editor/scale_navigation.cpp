/*
 * Steps through library entries and slot indices in a direction given by the sign of an int, and
 * places the shown slot within the slot set. Both stepping functions return nullopt at the end of
 * their list instead of wrapping. set_position measures the set's extent from slot names and an
 * allocation bitmask.
 */
#include "editor/scale_navigation.hpp"

namespace harmel::editor {

// Uses ids [a, b, c]. From b, +1 gives c and −1 gives a. From c, +1 gives nullopt. With no current
// id or an unknown one, +1 gives a and any other direction gives c. A direction of 0 counts as
// backward.
std::optional<std::string> neighbour_entry(const std::vector<const library::Entry*>& list,
                                           const std::optional<std::string>& current, int direction) {
    if (list.empty()) return std::nullopt;
    const auto end = [&]() { return direction > 0 ? list.front()->id : list.back()->id; };
    if (!current) return end();
    for (std::size_t p = 0; p < list.size(); ++p) {
        if (list[p]->id != *current) continue;
        if (direction > 0) return p + 1 < list.size() ? std::optional(list[p + 1]->id) : std::nullopt;
        return p > 0 ? std::optional(list[p - 1]->id) : std::nullopt;
    }
    return end();
}

std::optional<std::size_t> occupied_neighbour(const std::vector<std::optional<std::string>>& slot_names,
                                              std::size_t active, int direction) {
    if (direction > 0) {
        for (std::size_t i = active + 1; i < slot_names.size(); ++i) {
            if (slot_names[i]) return i;
        }
        return std::nullopt;
    }
    // Starting at min(active, size) lets an out-of-range active slot begin at the last slot. The
    // i-- > 0 form stops at 0 without unsigned wrap. With names [x, –, y], active 2 and direction
    // −1, the result is 0.
    for (std::size_t i = std::min(active, slot_names.size()); i-- > 0;) {
        if (slot_names[i]) return i;
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>>
set_position(const std::vector<std::optional<std::string>>& slot_names, std::uint32_t allocated_slots,
             std::size_t shown) {
    std::size_t occupied = 0;
    std::size_t extent = 0;
    for (std::size_t i = 0; i < slot_names.size(); ++i) {
        // Only the first 32 slots can be marked allocated by the bitmask. The extent is one past
        // the highest slot that is named or allocated. With slots 0 and 2 named, bit 4 set and
        // shown 2, the result is (3, 5).
        const bool allocated = i < 32 && ((allocated_slots >> i) & 1u) != 0;
        if (slot_names[i]) ++occupied;
        if (slot_names[i] || allocated) extent = i + 1;
    }
    if (occupied < 2) return std::nullopt;
    return std::pair(shown + 1, extent);
}

} // namespace harmel::editor
