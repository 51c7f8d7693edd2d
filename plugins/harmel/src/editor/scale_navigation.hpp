#pragma once
// Where the scale panel's step buttons lead, and the Set line of its info column.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/library.hpp"

namespace harmel::editor {

// The neighbour (-1 previous, +1 next) of `current` in `list`, without wrapping. Without a current id,
// or one not in the list, next gives the first entry and previous the last.
std::optional<std::string> neighbour_entry(const std::vector<const library::Entry*>& list,
                                           const std::optional<std::string>& current, int direction);

// The nearest occupied slot below (-1) or above (+1) `active`.
std::optional<std::size_t> occupied_neighbour(const std::vector<std::optional<std::string>>& slot_names,
                                              std::size_t active, int direction);

// "Scale set · n of g" values for the shown slot: n one-based, g one more than the highest occupied or
// allocated index. None when fewer than two slots hold a scale.
std::optional<std::pair<std::size_t, std::size_t>>
set_position(const std::vector<std::optional<std::string>>& slot_names, std::uint32_t allocated_slots,
             std::size_t shown);

} // namespace harmel::editor
