// What the scale panel shows and where its buttons lead: the scale on show, the step targets and
// opening the scale editor.
#include "editor/scale_navigation.hpp"
#include "editor/scale_panel_parts.hpp"
#include "library/listening.hpp"

namespace harmel::editor {

// Starts from the active slot, so a library preview still reports that slot. A SlotTarget
// overrides the slot and reads its scale from the shared state; a LibraryEntryTarget returns at
// once with the audition scale and the preview flag set. Any other target shows the active slot's
// scale.
ShownScale shown_scale(Editor& editor) {
    ShownScale shown;
    shown.slot = editor.frame_data().active_slot;
    if (const auto* slot = std::get_if<editor_model::SlotTarget>(&editor.view_target)) {
        shown.slot = slot->index;
    } else if (std::holds_alternative<editor_model::LibraryEntryTarget>(editor.view_target)) {
        shown.preview = true;
        shown.scale = editor.audition;
        return shown;
    }
    shown.scale = editor.shared->scale(shown.slot);
    return shown;
}

// The factory listening hint goes in only when the preset has a factory entry; otherwise the
// playing idea is built from the preset and prepared scale alone.
std::string playing_idea_for(const harmel_core::ValidatedScale& scale) {
    const listening::FactoryEntry* entry = listening::factory(scale.preset());
    return editor_model::playing_idea(entry ? std::optional(entry->listening_hint) : std::nullopt,
                                      scale.preset(), scale.prepared());
}

// The current id is taken from the first source that has one: the library selection, then the
// previewed library entry, then the source id of the targeted slot or, failing that, the active
// slot. neighbour_entry then steps through the filtered list. No library or an empty filtered list
// gives nothing.
std::optional<std::string> Editor::step_target(int direction) {
    if (!library) return std::nullopt;
    const auto list = filtered_scales(*library);
    if (list.empty()) return std::nullopt;
    std::optional<std::string> current = library_selection;
    if (!current) {
        if (const auto* entry = std::get_if<editor_model::LibraryEntryTarget>(&view_target))
            current = entry->id;
    }
    if (!current) {
        const auto* slot = std::get_if<editor_model::SlotTarget>(&view_target);
        const std::size_t index = slot ? slot->index : frame_.active_slot;
        // An index past the source ids leaves current empty, so next gives the first entry and
        // previous the last.
        if (index < frame_.slot_source_ids.size()) current = frame_.slot_source_ids[index];
    }
    return neighbour_entry(list, current, direction);
}

// Returns a message for the status line when no draft can start; on success it stores the new
// draft and returns nothing.
std::optional<std::string> Editor::edit_selected() {
    if (user_job_running()) return "Wait for the scale to finish loading.";
    std::optional<harmel_core::ValidatedScale> scale;
    std::size_t target = 0;
    bool append = false;
    // A previewed library scale is edited for the selected slot, and appended instead when the
    // library would append.
    if (std::holds_alternative<editor_model::LibraryEntryTarget>(view_target)) {
        scale = audition;
        target = selected_slot;
        append = library_will_append();
    } else {
        const ShownScale shown = shown_scale(*this);
        scale = shown.scale;
        target = shown.slot;
    }
    if (!scale) return "Choose a scale to edit.";

    harmel_core::Draft created = harmel_core::Draft::from_validated(*scale);
    shared->stop_audition();
    const std::size_t divisions = created.notes.size();
    // The draft's note count is passed as the divisions, next to the target slot and the append
    // flag.
    ScaleEdit edit{std::move(created), DraftHistory{}, std::nullopt, target, ReferenceMode::Root, 0,
                   divisions,          append,         false};
    draft = std::move(edit);
    return std::nullopt;
}

} // namespace harmel::editor
