/*
 * Filters and orders library entry pointers by category and by library source, builds the sorted
 * distinct category menu and its display labels, and turns a ChoiceState snapshot of the Set into
 * what choosing or adding an entry does. filter_entries first erases every entry that
 * admits_category or admits_library rejects, then stable-sorts the survivors by lesson tag, but
 * only for the listening guide. add_action checks direct_load first and will_append second, and
 * only then falls back to an assignment whose slot depends on the pick mode. No function keeps
 * state between calls.
 */
#include "editor/library_filter.hpp"

#include <algorithm>

namespace harmel::editor {

using editor_model::LibraryFilter;
using editor_model::PickMode;

namespace {

bool has_tag(const library::Entry& entry, std::string_view tag) {
    return std::find(entry.tags.begin(), entry.tags.end(), tag) != entry.tags.end();
}

bool admits_category(const library::Entry& entry, std::string_view category) {
    // ALL_CATEGORIES admits every entry; any other category needs an exact match, except for the
    // case below.
    if (category == ALL_CATEGORIES || entry.category == category) return true;
    // The listening guide also admits entries of any category that carry the "listening-guide"
    // tag.
    return category == LISTENING_GUIDE && has_tag(entry, "listening-guide");
}

bool admits_library(const library::Entry& entry, LibraryFilter filter,
                    const std::set<std::string>& favorites) {
    switch (filter) {
    case LibraryFilter::Favorites:
        return favorites.contains(entry.id);
    case LibraryFilter::Factory:
        // Factory and User are told apart by whether the entry has an scl_path.
        return !entry.scl_path.has_value();
    case LibraryFilter::User:
        return entry.scl_path.has_value();
    // Breaking out lets the final return admit every entry under All.
    case LibraryFilter::All:
        break;
    }
    return true;
}

// Entries without a lesson tag come first (an empty key sorts before any text).
std::string_view lesson_key(const library::Entry& entry) {
    for (const std::string& tag : entry.tags) {
        // Only the first "lesson:" tag counts, and keys compare as plain text, so "lesson:10"
        // sorts before "lesson:2".
        if (tag.starts_with("lesson:")) return tag;
    }
    return {};
}

} // namespace

std::vector<const library::Entry*> filter_entries(std::vector<const library::Entry*> entries,
                                                  std::string_view category, LibraryFilter filter,
                                                  const std::set<std::string>& favorites) {
    std::erase_if(entries, [&](const library::Entry* entry) {
        return !admits_category(*entry, category) || !admits_library(*entry, filter, favorites);
    });
    // stable_sort keeps the incoming order among entries with equal keys, including all untagged
    // ones.
    if (category == LISTENING_GUIDE) {
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const library::Entry* a, const library::Entry* b) { return lesson_key(*a) < lesson_key(*b); });
    }
    return entries;
}

std::vector<std::string> menu_categories(const std::vector<library::Entry>& entries, LibraryFilter filter) {
    std::vector<std::string> categories;
    for (const library::Entry& entry : entries) {
        // Favorites and All both keep every entry here, so the menu lists all categories for them.
        if (filter == LibraryFilter::Factory && !entry.is_factory()) continue;
        if (filter == LibraryFilter::User && entry.is_factory()) continue;
        categories.push_back(entry.category);
    }
    std::sort(categories.begin(), categories.end());
    // unique drops only adjacent duplicates, so it relies on the sort just before it.
    categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
    return categories;
}

std::string category_label(std::string_view category) {
    std::string label;
    label.reserve(category.size() + 8);
    for (char c : category) {
        if (c == '/') {
            label += " \xE2\x80\xBA "; // U+203A between blanks
        } else {
            label += c;
        }
    }
    return label;
}

LibraryFilter toggled_filter(LibraryFilter current, LibraryFilter clicked) {
    return current == clicked ? LibraryFilter::All : clicked;
}

bool direct_load(const ChoiceState& s) {
    // Requires at most one occupied slot, no Append pick mode, and a scale in the selected slot.
    return s.occupied_slots <= 1 && s.pick_mode != PickMode::Append && s.selected_occupied;
}

bool will_append(const ChoiceState& s) {
    // Without a scale set, adding never appends.
    if (!s.uses_scale_set) return false;
    return s.pick_mode == PickMode::Append || (s.pick_mode == PickMode::None && s.selected_occupied);
}

AddAction add_action(const ChoiceState& s, const std::string& id) {
    // Both the direct load and the append leave the pick mode running (false).
    if (direct_load(s)) return {AssignCommand{id, s.selected_slot}, false};
    if (will_append(s)) return {AppendCommand{id}, false};
    // Fallback slot: the pick slot under Replace, else the selected slot when a scale set is used,
    // else 0; this path ends the pick mode.
    std::size_t slot = 0;
    if (s.pick_mode == PickMode::Replace) {
        slot = s.pick_slot;
    } else if (s.uses_scale_set) {
        slot = s.selected_slot;
    }
    return {AssignCommand{id, slot}, true};
}

std::optional<std::string> entry_on_show(const editor_model::ViewTarget& target, std::size_t active_slot,
                                         const std::vector<std::optional<std::string>>& slot_source_ids) {
    // A previewed library entry wins over any slot.
    if (const auto* entry = std::get_if<editor_model::LibraryEntryTarget>(&target)) return entry->id;
    const auto* slot = std::get_if<editor_model::SlotTarget>(&target);
    const std::size_t shown = slot ? slot->index : active_slot;
    // An index past the list gives nothing, as does a slot whose source id is empty.
    if (shown < slot_source_ids.size()) return slot_source_ids[shown];
    return std::nullopt;
}

std::string add_button_tooltip(bool appending, bool uses_scale_set, std::size_t selected_slot) {
    if (appending) return "Add to scale set";
    // Slots show 1-based: selected_slot 0 reads "Load into Slot 1".
    if (uses_scale_set) return "Load into Slot " + std::to_string(selected_slot + 1);
    return "Load current tuning";
}

} // namespace harmel::editor
