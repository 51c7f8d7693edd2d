#include "editor/library_list.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/rendering/icons.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

namespace {
constexpr float ROW_GAP = 2.0f;
constexpr float SHOWN_RESERVE = 64.0f; // room for the Add/Load button on the row on show

// One row; `y` is its top in the scroll area's content.
void draw_row(const LibraryListFrame& f, const library::Entry& entry, float y, bool focus,
              LibraryListRequests& out) {
    const editor_theme::Palette& palette = *f.palette;
    ImGui::PushID(entry.id.c_str());
    ImGui::SetCursorPos(ImVec2(0.0f, y));

    const bool favorite = f.favorites->contains(entry.id);
    if (rendering::sized_icon("favorite", rendering::IconKind::Star, favorite, LIBRARY_ROW_HEIGHT,
                              "Toggle favorite", palette)
            .clicked) {
        out.favorite_toggled = entry.id;
    }
    ImGui::SameLine(0.0f, ROW_GAP);

    const std::optional<std::string> error = f.library->cached_error(entry.id);
    const bool shown = !f.shown_id.empty() && f.shown_id == entry.id;
    const bool selected = f.selection->has_value() && **f.selection == entry.id;
    const float name_width =
        shown ? std::max(f.width - SHOWN_RESERVE, 20.0f) : std::max(ImGui::GetContentRegionAvail().x, 20.0f);
    const std::string label = (error ? "Invalid \xC2\xB7 " + entry.name : entry.name) + "##name";

    ImGui::PushStyleColor(ImGuiCol_Text, selected || error ? palette.text : palette.muted);
    // A tint of the selection colour: the full fill would hide the strong text (dark on dark blue in the
    // light theme, white on light blue in the dark one).
    ImVec4 tint = ImGui::ColorConvertU32ToFloat4(palette.selection);
    tint.w = 0.35f;
    ImGui::PushStyleColor(ImGuiCol_Header, tint);
    // The name on the row's middle, level with the star before it.
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
    const bool pressed = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick,
                                           ImVec2(name_width, LIBRARY_ROW_HEIGHT));
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    if (focus) {
        // The cursor arrived from the search field: the row takes the keyboard from it.
        ImGui::ClearActiveID();
        ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
    }
    if (ImGui::IsItemHovered() && !ImGui::GetDragDropPayload()) {
        if (error) {
            velto_ui::chrome::tooltip("%s\n%s", entry.name.c_str(), error->c_str());
        } else {
            velto_ui::chrome::tooltip("%s", entry.name.c_str());
        }
    }
    if (pressed) {
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            if (!error) out.added = entry.id;
        } else {
            out.chosen = entry.id;
        }
    }
    if (!error && ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) {
        ImGui::SetDragDropPayload(SCALE_DRAG, entry.id.c_str(), entry.id.size() + 1);
        ImGui::TextUnformatted(entry.name.c_str());
        ImGui::EndDragDropSource();
    }

    if (shown) {
        ImGui::SameLine(0.0f, ROW_GAP);
        const float width = std::max(ImGui::GetContentRegionAvail().x, 20.0f);
        ImGui::BeginDisabled(error.has_value());
        if (ImGui::Button(f.appending ? "Add" : "Load", ImVec2(width, LIBRARY_ROW_HEIGHT)))
            out.added = entry.id;
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            velto_ui::chrome::tooltip("%s", f.add_tooltip.c_str());
    }
    ImGui::PopID();
}
} // namespace

RowRange visible_rows(float scroll, float height, std::size_t count) {
    const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(scroll / LIBRARY_ROW_HEIGHT)));
    const auto last =
        static_cast<std::size_t>(std::max(0.0f, std::ceil((scroll + height) / LIBRARY_ROW_HEIGHT)));
    return {std::min(first, count), std::min(last, count)};
}

float scroll_to_show(float scroll, float height, std::size_t row) {
    const float top = static_cast<float>(row) * LIBRARY_ROW_HEIGHT;
    if (top < scroll) return top;
    if (top + LIBRARY_ROW_HEIGHT > scroll + height) return top + LIBRARY_ROW_HEIGHT - height;
    return scroll;
}

LibraryListRequests draw_library_list(const LibraryListFrame& f) {
    LibraryListRequests out;
    const std::vector<const library::Entry*>& entries = *f.entries;
    if (entries.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, f.palette->muted);
        ImGui::TextUnformatted("No matching scales");
        ImGui::PopStyleColor();
        return out;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 8.0f);
    ImGui::BeginChild("library-list", ImVec2(f.width, f.height), false);
    ImGui::PopStyleVar(2);

    const float view = ImGui::GetWindowHeight();
    const float scroll = ImGui::GetScrollY();
    float wanted = f.scroll_to_top ? 0.0f : scroll;
    if (f.reveal_row) wanted = scroll_to_show(wanted, view, *f.reveal_row);
    // A new offset takes effect when the area begins next frame; until then the rows of the current
    // one stay laid out, and the revealed row as well so that it can take focus now.
    if (wanted != scroll) ImGui::SetScrollY(wanted);

    const RowRange range = visible_rows(scroll, view, entries.size());
    for (std::size_t i = range.first; i < range.last; ++i) {
        draw_row(f, *entries[i], static_cast<float>(i) * LIBRARY_ROW_HEIGHT, f.focus_row && f.reveal_row == i,
                 out);
    }
    if (f.reveal_row && *f.reveal_row < entries.size() &&
        (*f.reveal_row < range.first || *f.reveal_row >= range.last)) {
        const std::size_t row = *f.reveal_row;
        draw_row(f, *entries[row], static_cast<float>(row) * LIBRARY_ROW_HEIGHT, f.focus_row, out);
    }
    // The content's full height, so that the scroll bar covers every row.
    ImGui::SetCursorPos(ImVec2(0.0f, static_cast<float>(entries.size()) * LIBRARY_ROW_HEIGHT));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    ImGui::EndChild();
    return out;
}

} // namespace harmel::editor
