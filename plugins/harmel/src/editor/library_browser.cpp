// The Library view of the side area: search, filters, the scale list and what choosing or adding an
// entry does. File work goes to background commands; the browser itself never touches the disk.
#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "editor/editor.hpp"
#include "editor/library_filter.hpp"
#include "editor/library_list.hpp"
#include "editor/rendering/icons.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

using editor_model::LibraryFilter;
using editor_model::PickMode;
using velto_ui::layout::Rect;

namespace {
// FILTER_ICON is the side of each square button in the filter row. GAP is the horizontal space
// between those buttons.
constexpr float FILTER_ICON = 20.0f;
constexpr float GAP = 2.0f;

// Gathers the selection and pick state, plus facts read from the session under with_session. The
// decisions below (direct_load, will_append, add_action) work from this. It is rebuilt on every
// call, so it reflects the session at that moment.
ChoiceState choice_state(const Editor& editor) {
    ChoiceState state;
    state.selected_slot = editor.selected_slot;
    state.pick_slot = editor.pick_slot;
    state.pick_mode = editor.pick_mode;
    editor.shared->with_session([&](harmel_core::Session& session) {
        const auto& slots = session.project.slots;
        state.occupied_slots = static_cast<std::size_t>(
            std::count_if(slots.begin(), slots.end(), [](const auto& slot) { return slot.has_value(); }));
        state.uses_scale_set = session.project.uses_scale_set();
        // A selected slot past the end of the slot list counts as unoccupied.
        state.selected_occupied =
            state.selected_slot < slots.size() && slots[state.selected_slot].has_value();
    });
    return state;
}

// Linear search by id. It returns nullopt when no id is given, or when the entry is not among the
// current filtered rows.
std::optional<std::size_t> row_of(const std::vector<const library::Entry*>& rows,
                                  const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->id == *id) return i;
    }
    return std::nullopt;
}

enum class Glyph { Funnel, Factory, User };

// The points are offsets from the centre `c`, within about 7 points, so every glyph fits a
// 20-point button.
void draw_glyph(ImDrawList& list, ImVec2 c, Glyph glyph, ImU32 colour) {
    auto at = [c](float x, float y) { return ImVec2(c.x + x, c.y + y); };
    switch (glyph) {
    case Glyph::Funnel: {
        const ImVec2 points[] = {at(-6, -5),  at(6, -5),       at(1.5f, 0.5f),
                                 at(1.5f, 5), at(-1.5f, 6.5f), at(-1.5f, 0.5f)};
        list.AddPolyline(points, 6, colour, ImDrawFlags_Closed, 1.3f);
        break;
    }
    case Glyph::Factory: {
        const ImVec2 points[] = {at(-6, 6), at(-6, -2), at(-2, 1), at(-2, -2),
                                 at(2, 1),  at(2, -6),  at(5, -6), at(5, 6)};
        list.AddPolyline(points, 8, colour, ImDrawFlags_Closed, 1.3f);
        break;
    }
    case Glyph::User:
        list.AddCircle(at(0, -2.5f), 3.0f, colour, 12, 1.3f);
        // Screen y grows downward, so an arc from 1.1π to 1.9π traces the upper part of a circle
        // centred below the head, drawn as shoulders.
        list.PathArcTo(at(0, 7.0f), 5.5f, 3.14159f * 1.1f, 3.14159f * 1.9f, 10);
        list.PathStroke(colour, ImDrawFlags_None, 1.3f);
        break;
    }
}

// A square button with a glyph the shared icon set does not have; `selected` fills it like a chosen item.
bool glyph_button(const char* id, Glyph glyph, bool selected, ImU32 colour, const char* tooltip,
                  const editor_theme::Palette& palette) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(FILTER_ICON, FILTER_ICON));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 max(min.x + FILTER_ICON, min.y + FILTER_ICON);
    // The selection fill goes down first, and the hover fill is drawn over it.
    if (selected) list.AddRectFilled(min, max, palette.selection, 3.0f);
    if (hovered) {
        list.AddRectFilled(min, max, palette.hover, 3.0f);
        velto_ui::chrome::tooltip("%s", tooltip);
    }
    draw_glyph(list, ImVec2(min.x + FILTER_ICON * 0.5f, min.y + FILTER_ICON * 0.5f), glyph,
               hovered || selected ? palette.text : colour);
    return clicked;
}
} // namespace

// --- Decisions ----------------------------------------------------------------------------------------

std::vector<const library::Entry*> Editor::filtered_scales(const library::Library& from) const {
    // The library's search on the text runs first; the category, source filter and favorites then
    // narrow its result.
    return filter_entries(from.search(search_text), category_filter, library_filter, preferences.favorites);
}

const std::vector<const library::Entry*>& Editor::library_rows() {
    // The cached rows stay valid only while the library pointer, the job object, the search text,
    // both filters and the favorites set are all unchanged. A change in any of them rebuilds the
    // rows.
    const bool current =
        library_rows_ && library_rows_->library == library && library_rows_->job == job.get() &&
        library_rows_->search == search_text && library_rows_->category == category_filter &&
        library_rows_->filter == library_filter && library_rows_->favorites == preferences.favorites;
    if (!current) {
        library_rows_ = LibraryRows{library,
                                    job.get(),
                                    search_text,
                                    category_filter,
                                    library_filter,
                                    preferences.favorites,
                                    filtered_scales(*library)};
    }
    // The reference stays valid until a later call rebuilds the cache.
    return library_rows_->entries;
}

std::optional<std::string> Editor::highlighted_entry() const {
    return entry_on_show(view_target, frame_.active_slot, frame_.slot_source_ids);
}

bool Editor::direct_library_load() const {
    return direct_load(choice_state(*this));
}

bool Editor::library_will_append() const {
    return will_append(choice_state(*this));
}

// The reveal request is set on both paths, so the list scrolls to the chosen entry. A direct load
// stops any audition and assigns the entry to the selected slot with a background command.
// Otherwise the entry is auditioned through select.
void Editor::choose_library_scale(const std::string& id) {
    reveal_request = id;
    if (direct_library_load()) {
        shared->stop_audition();
        library_selection = id;
        enqueue(AssignCommand{id, selected_slot});
        return;
    }
    select(id);
}

void Editor::select(const std::string& id) {
    // Clears the previous preview error and prepared audition before asking for a new one, so
    // stale results do not apply to this entry.
    preview_error.reset();
    view_target = editor_model::LibraryEntryTarget{id};
    library_selection = id;
    audition.reset();
    enqueue(AuditionCommand{id});
}

void Editor::add_library_scale(const std::string& id) {
    AddAction action = add_action(choice_state(*this), id);
    // add_action decides both the command and whether the append or replace pick ends.
    if (action.end_pick_mode) pick_mode = PickMode::None;
    enqueue(std::move(action.command));
}

void Editor::browse_guided_scales() {
    // Shows the factory scales in the listening-guide category from the top, with no search and no
    // selection.
    library_filter = LibraryFilter::Factory;
    category_filter = LISTENING_GUIDE;
    search_text.clear();
    library_scroll_top = true;
    library_selection.reset();
    // Called from the guide while the side area may show the Set: the guided scales must be in view.
    set_view = false;
    // Preferences are saved only when the browser's open state actually changes.
    if (!preferences.view.browser_open) {
        preferences.view.browser_open = true;
        save_preferences();
    }
}

void Editor::toggle_favorite(const std::string& id) {
    // erase returns the number of entries removed, and 0 means the id was not a favorite, so it is
    // inserted. Either way, the change is saved.
    if (!preferences.favorites.erase(id)) preferences.favorites.insert(id);
    save_preferences();
}

// --- Drawing ------------------------------------------------------------------------------------------

void Editor::library_panel(const Rect& area, float height) {
    // Nothing is drawn until a library exists.
    if (!library) return;
    ImGui::PushID("library-browser");
    ImGui::PushFont(fonts_.get(velto_ui::typography::TextStyle::Small));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(GAP, 4.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 1.0f));
    ImGui::SetCursorScreenPos(area.min);
    ImGui::BeginGroup(); // every line of the view starts at the area's left edge
    const float width = area.width();
    const std::vector<const library::Entry*>& rows = library_rows();
    // The keyboard cursor starts from the entry on show whenever that changes (a choice, an import, a
    // slot inspected in the Set), so Up and Down move on from what the user sees.
    const std::optional<std::string> shown = highlighted_entry();
    // The selection is reset only when the entry on show changes, not every frame. This keeps
    // arrow-key moves made inside the list.
    if (shown != last_entry_on_show_) {
        library_selection = shown;
        last_entry_on_show_ = shown;
    }
    // Taken from a reveal request made in an earlier frame; the keyboard handling below may
    // replace it.
    std::optional<std::size_t> reveal_row = row_of(rows, reveal_request);
    bool focus_row = false;

    // 1. Search field; Up and Down hand the cursor to the list.
    if (search_focus) {
        // Focus applies to the next item, the search field, and the flag is one-shot.
        ImGui::SetKeyboardFocusHere();
        search_focus = false;
    }
    ImGui::SetNextItemWidth(width);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 3.0f));
    ImGui::InputTextWithHint("##search", "Search\xE2\x80\xA6", &search_text);
    ImGui::PopStyleVar();
    // Clicking into the search field takes the keyboard back from the list.
    if (ImGui::IsItemActivated()) library_keyboard = false;
    if (ImGui::IsItemActive() && !rows.empty()) {
        const bool down = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow));
        const bool up = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow));
        if (down || up) {
            const std::optional<std::size_t> at = row_of(rows, library_selection);
            std::size_t row = 0;
            // With no selection, the cursor lands on row 0. Otherwise it moves by one and is
            // clamped: with 5 rows, Down from row 4 stays at 4, and Up from row 0 stays at 0.
            if (at) row = down ? std::min(*at + 1, rows.size() - 1) : (*at > 0 ? *at - 1 : 0);
            choose_library_scale(rows[row]->id);
            reveal_row = row;
            focus_row = true;
            // The list keeps the keyboard (and the window its focus) until a click elsewhere.
            library_keyboard = true;
        }
    }

    // 2. Replacing a slot.
    if (pick_mode == PickMode::Replace) {
        ImGui::AlignTextToFramePadding();
        ImGui::Text("Choose for Slot %zu", selected_slot + 1);
        ImGui::SameLine();
        // The second argument turns off key repeat. An open popup takes Escape first, so the pick
        // is not cancelled while a menu is open.
        const bool escape =
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        if (ImGui::SmallButton("Cancel") || escape) pick_mode = PickMode::None;
    }

    // 3. Filter row.
    filter_row();

    // 4. The list, with the keyboard while nothing else holds it.
    const float list_top = ImGui::GetCursorScreenPos().y;
    // While the search field is active, WantTextInput is set, so this block does not handle the
    // same arrow press a second time.
    const bool keyboard = !ImGui::GetIO().WantTextInput && !draft.has_value() &&
                          !ImGui::GetDragDropPayload() &&
                          !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    std::optional<std::string> keyboard_add;
    if (keyboard && !rows.empty()) {
        const std::optional<std::size_t> at = row_of(rows, library_selection);
        const bool down = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow));
        const bool up = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow));
        std::optional<std::size_t> row;
        // With no selection, both Down and Up land on row 0.
        if (down) row = at ? std::min(*at + 1, rows.size() - 1) : 0;
        if (up) row = at ? (*at > 0 ? *at - 1 : 0) : 0;
        // At an edge, the clamped row equals the current one, so the same entry is not chosen
        // again.
        if (row && row != at) {
            choose_library_scale(rows[*row]->id);
            reveal_row = row;
        }
        // Right adds the highlighted row. Like the other list requests, it is carried out after
        // the list is drawn.
        if (at && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow), false))
            keyboard_add = rows[*at]->id;
    }

    LibraryListFrame list;
    list.entries = &rows;
    list.library = library.get();
    list.favorites = &preferences.favorites;
    list.palette = &palette_;
    const std::optional<std::string> highlighted = highlighted_entry();
    list.selection = &highlighted;
    // shown_id stays empty unless the view target is a library entry, and the add button's tooltip
    // is then skipped.
    if (const auto* target = std::get_if<editor_model::LibraryEntryTarget>(&view_target))
        list.shown_id = target->id;
    list.reveal_row = reveal_row;
    list.focus_row = focus_row;
    list.scroll_to_top = library_scroll_top;
    list.width = width;
    // The list fills the rest of the area, but is never shorter than one row. For example, an area
    // top of 100, a height of 300 and a list top of 170 give 230.
    list.height = std::max(area.min.y + height - list_top, LIBRARY_ROW_HEIGHT);
    if (!list.shown_id.empty()) {
        const ChoiceState state = choice_state(*this);
        list.appending = will_append(state);
        list.add_tooltip = add_button_tooltip(list.appending, state.uses_scale_set, selected_slot);
    }
    const LibraryListRequests requests = draw_library_list(list);
    // A left click anywhere outside the list's rectangle releases the list keyboard.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !ImGui::IsMouseHoveringRect(ImVec2(area.min.x, list_top),
                                    ImVec2(area.min.x + width, list_top + list.height), false)) {
        library_keyboard = false;
    }
    // Both requests last one frame and are cleared once the list has used them.
    reveal_request.reset();
    library_scroll_top = false;
    // The hand cursor shows only while the drag carries a scale.
    if (ImGui::GetDragDropPayload() != nullptr && ImGui::GetDragDropPayload()->IsDataType(SCALE_DRAG)) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }

    ImGui::EndGroup();
    // Pops the ItemSpacing and FramePadding pushed at the top. The search field's own padding was
    // pushed and popped around it.
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    ImGui::PopID();

    // Requests are carried out after drawing, so every row of this frame saw the same state.
    if (requests.favorite_toggled) toggle_favorite(*requests.favorite_toggled);
    if (requests.chosen) choose_library_scale(*requests.chosen);
    if (requests.added) add_library_scale(*requests.added);
    // A keyboard add runs after the mouse requests of the same frame.
    if (keyboard_add) add_library_scale(*keyboard_add);
}

void Editor::filter_row() {
    const editor_theme::Palette& palette = palette_;
    // The funnel turns to the accent colour while a category other than all is chosen.
    const bool all_categories = category_filter == ALL_CATEGORIES;
    const std::string category_tooltip = "Category filter: " + category_filter;
    if (glyph_button("category", Glyph::Funnel, false, all_categories ? palette.muted : palette.accent,
                     category_tooltip.c_str(), palette)) {
        ImGui::OpenPopup("category-menu");
    }
    if (ImGui::BeginPopup("category-menu")) {
        if (ImGui::Selectable(ALL_CATEGORIES, all_categories)) category_filter = ALL_CATEGORIES;
        // Choosing the listening guide goes through browse_guided_scales, so it also sets the
        // Factory filter and clears the search.
        if (ImGui::Selectable(LISTENING_GUIDE, category_filter == LISTENING_GUIDE)) browse_guided_scales();
        ImGui::Separator();
        // The offered categories depend on the current source filter.
        for (const std::string& category : menu_categories(library->entries(), library_filter)) {
            if (ImGui::Selectable(category_label(category).c_str(), category_filter == category)) {
                category_filter = category;
            }
        }
        // Escape leaves the menu and only the menu: the library stays open behind it.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    struct FilterButton {
        const char* id;
        LibraryFilter value;
    };
    // Favorites uses the shared star icon; Factory and User use the local glyphs.
    for (const FilterButton button :
         {FilterButton{"Favorites", LibraryFilter::Favorites},
          FilterButton{"Factory", LibraryFilter::Factory}, FilterButton{"User", LibraryFilter::User}}) {
        ImGui::SameLine(0.0f, GAP);
        const bool on = library_filter == button.value;
        bool clicked = false;
        if (button.value == LibraryFilter::Favorites) {
            const ImVec2 min = ImGui::GetCursorScreenPos();
            if (on) {
                // The selection fill is drawn first, under the star icon.
                ImGui::GetWindowDrawList()->AddRectFilled(
                    min, ImVec2(min.x + FILTER_ICON, min.y + FILTER_ICON), palette.selection, 3.0f);
            }
            clicked = rendering::sized_icon(button.id, rendering::IconKind::Star, on, FILTER_ICON, button.id,
                                            palette)
                          .clicked;
        } else {
            clicked =
                glyph_button(button.id, button.value == LibraryFilter::Factory ? Glyph::Factory : Glyph::User,
                             on, palette.muted, button.id, palette);
        }
        if (clicked) {
            // Any change of source filter also resets the category to all.
            library_filter = toggled_filter(library_filter, button.value);
            category_filter = ALL_CATEGORIES;
        }
    }

    // The audition toggle shows only when more than one slot is occupied or an append pick is
    // under way.
    if (choice_state(*this).occupied_slots > 1 || pick_mode == PickMode::Append) {
        ImGui::SameLine(0.0f, GAP);
        const bool on = shared->auditioning();
        if (rendering::sized_icon(
                "audition", rendering::IconKind::Speaker, on, FILTER_ICON,
                "Audition selected scales \xC2\xB7 click to toggle. Turning off restores the "
                "project tuning.",
                palette)
                .clicked) {
            if (on) {
                shared->stop_audition();
            } else {
                shared->set_auditioning(true);
                // Turning audition on also hands over an audition that was already prepared, if
                // there is one.
                if (audition) shared->audition_prepared(*audition);
            }
        }
    }

    // idle is passed to the rescan and add icons; the folder-settings icon does not receive it.
    const bool idle = !user_job_running();
    ImGui::SameLine(0.0f, GAP);
    if (rendering::sized_icon("folder-settings", rendering::IconKind::Gear, false, FILTER_ICON,
                              "Folder settings", palette)
            .clicked) {
        open_modal = editor_model::OpenModal::FolderSettings;
    }
    ImGui::SameLine(0.0f, GAP);
    if (rendering::sized_icon("rescan", rendering::IconKind::CircularArrows, false, FILTER_ICON,
                              "Rescan library", palette, idle)
            .clicked) {
        // The rescan and the import both run as background commands, not in the drawing code.
        enqueue(RescanCommand{});
    }
    ImGui::SameLine(0.0f, GAP);
    if (rendering::sized_icon("add-scale", rendering::IconKind::Plus, false, FILTER_ICON, "Add Scale",
                              palette, idle)
            .clicked) {
        enqueue(ImportCommand{});
    }
}

} // namespace harmel::editor
