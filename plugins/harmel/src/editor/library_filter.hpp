#pragma once
// The library list's decisions as plain functions of plain state: which entries a filter admits, the
// category menu, and what choosing or adding an entry does to the Set.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/background.hpp"
#include "editor_model.hpp"
#include "library/library.hpp"

namespace harmel::editor {

inline constexpr const char* ALL_CATEGORIES = "All categories";
inline constexpr const char* LISTENING_GUIDE = "Listening guide";

// Keeps the entries (in their order) that the category and library filters admit; for the listening
// guide they are then ordered stably by lesson.
std::vector<const library::Entry*> filter_entries(std::vector<const library::Entry*> entries,
                                                  std::string_view category,
                                                  editor_model::LibraryFilter filter,
                                                  const std::set<std::string>& favorites);

// Distinct categories of the entries the library filter admits, sorted (favourites count as all).
std::vector<std::string> menu_categories(const std::vector<library::Entry>& entries,
                                         editor_model::LibraryFilter filter);
// "Factory/Equal Divisions/Octave" -> "Factory › Equal Divisions › Octave".
std::string category_label(std::string_view category);

// Clicking the active filter returns to All; clicking another selects it.
editor_model::LibraryFilter toggled_filter(editor_model::LibraryFilter current,
                                           editor_model::LibraryFilter clicked);

// What the Set looks like to a library choice.
struct ChoiceState {
    std::size_t occupied_slots = 0;
    bool uses_scale_set = false;
    bool selected_occupied = false;
    std::size_t selected_slot = 0;
    std::size_t pick_slot = 0;
    editor_model::PickMode pick_mode = editor_model::PickMode::None;
};

// Choosing a row replaces the only scale at once.
bool direct_load(const ChoiceState& state);
// The add action appends a new slot.
bool will_append(const ChoiceState& state);

struct AddAction {
    Command command;
    bool end_pick_mode = false;
};
// The command that adds `id`, with the slot captured from `state`.
AddAction add_action(const ChoiceState& state, const std::string& id);

// The library entry on show, which the list highlights: the previewed entry, else the library entry
// the shown slot (the targeted one, or the active one) was loaded from; nothing when the scale on show
// came from no library entry.
std::optional<std::string> entry_on_show(const editor_model::ViewTarget& target, std::size_t active_slot,
                                         const std::vector<std::optional<std::string>>& slot_source_ids);

// The tooltip of the row's "Add" or "Load" button.
std::string add_button_tooltip(bool appending, bool uses_scale_set, std::size_t selected_slot);

} // namespace harmel::editor
