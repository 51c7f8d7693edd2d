// The two tab buttons above the library area: the Library and the Scale set.
#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "editor/editor.hpp"
#include "editor/set_view.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

namespace {
// Side length in pixels of each square tab button.
constexpr float TAB = 23.0f;
// How long the set tab stays highlighted after a scale lands in a slot.
constexpr auto FLASH = std::chrono::milliseconds(700);

enum class Glyph { Folder, List };

// A tab button: a folder or a list glyph, drawn selected while its view is shown and highlighted
// while it invites a drop (or has just received one).
bool scope_button(const char* id, Glyph glyph, bool selected, bool highlighted, const char* tooltip,
                  const editor_theme::Palette& palette) {
    // An invisible button takes the clicks and hover; the background, outline and glyph are drawn
    // by hand over its square.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + TAB, min.y + TAB);
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(TAB, TAB));
    const bool hovered = ImGui::IsItemHovered();
    // The tooltip is held back during any drag so it does not cover the drop target.
    if (hovered && ImGui::GetDragDropPayload() == nullptr) velto_ui::chrome::tooltip("%s", tooltip);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    if (selected || hovered) list.AddRectFilled(min, max, palette.hover, 3.0f);
    if (highlighted) list.AddRect(min, max, palette.accent, 3.0f, 0, 1.5f);
    // Colour precedence: highlighted, then selected, then hovered, else muted.
    const ImU32 colour = highlighted ? palette.accent : selected ? palette.selection : hovered ? palette.text : palette.muted;
    const ImVec2 c(min.x + TAB * 0.5f, min.y + TAB * 0.5f);
    if (glyph == Glyph::Folder) {
        // Six points trace a folder outline with its tab at the upper left; the line below marks
        // the front flap.
        const ImVec2 outline[6] = {ImVec2(c.x - 6.5f, c.y - 5.0f), ImVec2(c.x - 2.0f, c.y - 5.0f), ImVec2(c.x, c.y - 3.0f),
                                   ImVec2(c.x + 6.5f, c.y - 3.0f), ImVec2(c.x + 6.5f, c.y + 5.0f), ImVec2(c.x - 6.5f, c.y + 5.0f)};
        list.AddPolyline(outline, 6, colour, ImDrawFlags_Closed, 1.3f);
        list.AddLine(ImVec2(c.x - 6.5f, c.y - 1.0f), ImVec2(c.x + 6.5f, c.y - 1.0f), colour, 1.3f);
    } else {
        // Three rows 4 pixels apart, each a dot followed by a short line.
        for (int row = -1; row <= 1; ++row) {
            const float y = c.y + 4.0f * static_cast<float>(row);
            list.AddCircleFilled(ImVec2(c.x - 5.5f, y), 1.2f, colour);
            list.AddLine(ImVec2(c.x - 2.5f, y), ImVec2(c.x + 6.5f, y), colour, 1.3f);
        }
    }
    return clicked;
}
} // namespace

// When leads_away is true, both tabs draw as closed and a click is only returned, not applied; the
// caller decides what to do with it. Returns which tab was clicked, if any.
std::optional<LeaveTo> Editor::browser_tabs(bool leads_away) {
    const bool open = preferences.view.browser_open && !leads_away;
    const bool library_shown = open && !set_view;
    const bool set_shown = open && set_view;
    std::optional<LeaveTo> clicked;

    if (scope_button("library-tab", Glyph::Folder, library_shown, false,
                     library_shown ? "Close Library (Esc)" : "Open Library", palette_)) {
        clicked = LeaveTo::Library;
    }
    // Clicking the Library tab while it is shown closes the browser; otherwise it opens the
    // library. Both ways set_view ends false, so the next opening shows the Library.
    if (clicked == LeaveTo::Library && !leads_away) {
        if (!library_shown) {
            open_library();
        } else {
            preferences.view.browser_open = false;
        }
        set_view = false;
        save_preferences();
    }

    ImGui::SameLine(0.0f, 2.0f);
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    // Hovering is tested on the square the next button will occupy, taken from the cursor before
    // it is drawn, because the highlight must be known when the button draws.
    const bool scale_drag_over = payload != nullptr && payload->IsDataType(SCALE_DRAG) &&
                                 ImGui::IsMouseHoveringRect(ImGui::GetCursorScreenPos(),
                                                            ImVec2(ImGui::GetCursorScreenPos().x + TAB,
                                                                   ImGui::GetCursorScreenPos().y + TAB));
    // recently_assigned holds a slot and the time it was filled; the tab flashes until FLASH has
    // passed.
    const bool flashing =
        recently_assigned && std::chrono::steady_clock::now() - recently_assigned->second < FLASH;
    if (scope_button("set-tab", Glyph::List, set_shown, scale_drag_over || flashing,
                     set_shown ? "Close scale set (Esc)" : "Open scale set \xC2\xB7 drop a scale here to append it",
                     palette_)) {
        clicked = LeaveTo::Set;
    }
    // Clicking the Set tab while it is shown closes the browser; otherwise the editor first
    // follows the active scale so the set view opens on the active slot.
    if (clicked == LeaveTo::Set && !leads_away) {
        if (!set_shown) {
            follow_active_scale();
            preferences.view.browser_open = true;
        } else {
            preferences.view.browser_open = false;
        }
        set_view = true;
        save_preferences();
    }
    // BeginDragDropTarget binds to the last item drawn, the Set tab's invisible button.
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* dropped = ImGui::AcceptDragDropPayload(SCALE_DRAG, ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
            // The payload holds an entry id; strnlen keeps the read within DataSize even without a
            // terminator and drops a trailing NUL.
            const char* data = static_cast<const char*>(dropped->Data);
            if (data != nullptr && dropped->DataSize > 0) {
                enqueue(AppendCommand{std::string(data, strnlen(data, static_cast<std::size_t>(dropped->DataSize)))});
            }
        }
        ImGui::EndDragDropTarget();
    }
    return clicked;
}

// Opens the given view without toggling; any other value returns early and leaves preferences
// unsaved.
void Editor::show_browser_view(LeaveTo view) {
    if (view == LeaveTo::Library) {
        open_library();
        set_view = false;
    } else if (view == LeaveTo::Set) {
        follow_active_scale();
        preferences.view.browser_open = true;
        set_view = true;
    } else {
        return;
    }
    save_preferences();
}

// Reveals the library entry on show, or else the source of the active slot's scale.
void Editor::open_library() {
    preferences.view.browser_open = true;
    search_focus = true;
    std::optional<std::string> reveal;
    if (const auto* entry = std::get_if<editor_model::LibraryEntryTarget>(&view_target)) {
        reveal = entry->id;
    } else {
        const harmel_core::Project project = shared->snapshot();
        const std::size_t active = project.parameters.position;
        // An out-of-range position or an empty slot reveals nothing.
        if (active < project.slots.size() && project.slots[active]) reveal = project.slots[active]->source_id;
    }
    if (reveal) reveal_entry(*reveal);
}

// An id absent from the library is ignored, so the selection never moves to an entry that is not
// there.
void Editor::reveal_entry(const std::string& id) {
    if (!library) return;
    const auto& entries = library->entries();
    const bool exists =
        std::any_of(entries.begin(), entries.end(), [&](const library::Entry& e) { return e.id == id; });
    if (!exists) return;
    const auto shown = filtered_scales(*library);
    // When the current search or filters hide the entry, all of them are cleared so the entry
    // becomes visible.
    if (std::none_of(shown.begin(), shown.end(), [&](const library::Entry* e) { return e->id == id; })) {
        search_text.clear();
        category_filter = "All categories";
        library_filter = editor_model::LibraryFilter::All;
    }
    library_selection = id;
    reveal_request = id;
}

// The audition is stopped and dropped before the view target changes, so no preview keeps
// sounding; the selection moves to the active slot.
void Editor::follow_active_scale() {
    shared->stop_audition();
    audition.reset();
    view_target = editor_model::FollowActive{};
    preview_error.reset();
    pick_mode = editor_model::PickMode::None;
    selected_slot = shared->snapshot().parameters.position;
}

} // namespace harmel::editor
