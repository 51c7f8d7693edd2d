// The scale editor panel: header (tabs, name, draft undo and redo, close), body (notes, grid, mapping,
// message, Apply / Cancel / audition) and the effects of its requests after drawing.
#include <algorithm>

#include <imgui.h>

#include "editor/editor.hpp"
#include "editor/history_controls.hpp"
#include "editor/number_text.hpp"
#include "editor/rendering/icons.hpp"
#include "editor/scale_edit_model.hpp"
#include "editor/scale_editor_parts.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

namespace {

using velto_ui::typography::TextStyle;

constexpr float HEADER_HEIGHT = 28.0f;
constexpr float HEADER_GAP = 8.0f;
constexpr float NAME_RESERVE = 88.0f;
constexpr float FOOTER_ROW_HEIGHT = 18.0f;

// Resize callback for the name field: when the text outgrows its buffer, ImGui asks for BufTextLen
// characters, so the string is resized and its new storage is handed back as the buffer.
int resize_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// True when the user changed the name this frame.
bool name_field(std::string& name, const editor_theme::Palette& palette, ImFont* heading, float width) {
    ImGui::PushFont(heading);
    // Scales the heading font so that the name draws at 20 points.
    ImGui::SetWindowFontScale(20.0f / velto_ui::typography::text_style_size(TextStyle::Heading));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::SetNextItemWidth(width);
    name.reserve(name.size() + 1); // the buffer handed to the field needs room for its terminator
    const bool typed = ImGui::InputText("##edit-name", name.data(), name.capacity() + 1,
                                        ImGuiInputTextFlags_CallbackResize, resize_string, &name);
    // Because the frame border is removed, the field is outlined only while it is hovered or being
    // edited.
    const bool outlined = ImGui::IsItemHovered() || ImGui::IsItemActive();
    if (ImGui::IsItemHovered()) velto_ui::chrome::tooltip("Edit scale name");
    if (outlined) {
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), palette.text, 0.0f, 0,
                                            1.0f);
    }
    ImGui::PopStyleVar(2);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
    return typed;
}

constexpr const char* DISCARD_POPUP = "##discard-draft";

// The question before a draft with changes is discarded; true for Discard, false for Keep editing.
std::optional<bool> discard_prompt(const std::string& question) {
    // Opened again on every frame the question is wanted, and centred on the display by the 0.5
    // pivot.
    if (!ImGui::IsPopupOpen(DISCARD_POPUP)) ImGui::OpenPopup(DISCARD_POPUP);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(DISCARD_POPUP, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
        // When the modal does not begin this frame, the answer is Keep editing, which makes
        // answer_leave clear `leaving`.
        return false;
    }
    // Stays empty until a button or Escape answers, so the caller asks again on later frames.
    std::optional<bool> answer;
    ImGui::TextUnformatted(question.c_str());
    ImGui::Spacing();
    if (ImGui::Button("Discard")) answer = true;
    ImGui::SameLine();
    if (ImGui::Button("Keep editing")) answer = false;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) answer = false;
    if (answer) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return answer;
}

void footer_row(ScaleEdit& edit, EditRequests& requests, const editor_theme::Palette& palette) {
    if (ImGui::Button("Apply")) requests.apply = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) requests.close = true;
    // The tooltip mentions the question only when the draft has changes.
    if (ImGui::IsItemHovered()) {
        item_tooltip(edit.draft.changed() ? "Close without applying \xC2\xB7 asks before discarding changes"
                                          : "Close without applying");
    }
    ImGui::SameLine();
    const float y = ImGui::GetCursorPosY();
    // Nudges the audition icon down one point to line up with the buttons.
    ImGui::SetCursorPosY(y + 1.0f);
    if (rendering::sized_icon("edit-audition", rendering::IconKind::Speaker, edit.audition_on, 16.0f,
                              "Audition draft \xC2\xB7 temporarily hear changes without applying", palette)
            .clicked) {
        requests.toggle_audition = true;
    }
}

} // namespace

void item_tooltip(const char* text) {
    // AllowWhenDisabled keeps tooltips on disabled controls too.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) velto_ui::chrome::tooltip("%s", text);
}

void Editor::edit_panel(float height) {
    if (!draft) return;
    // Escape in a field cancels only the typing; while the question is up, it answers Keep editing.
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) &&
                        !field_typing_active() && !draft->leaving;
    // An audition stopped elsewhere through Shared also switches the panel's toggle off.
    if (!shared->auditioning()) draft->audition_on = false;
    // The snapshot is taken before any control can change the draft, for the undo history after
    // drawing.
    const harmel_core::DraftState before = draft->draft.state();
    EditRequests requests;
    // Escape starts the close request, so it leaves the same way as Cancel and the close icon.
    requests.close = escape;
    std::optional<LeaveTo> tab;

    // The panel takes the main area: the same margin on the right as on the left.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 window = ImGui::GetWindowPos();
    const float width = std::max(ImGui::GetWindowWidth() - 2.0f * (origin.x - window.x), 60.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild("scale-editor", ImVec2(width, height), false);

    // Header: tabs, name, draft history, close.
    const ImVec2 header = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    tab = browser_tabs(true);
    ImGui::EndGroup();
    ScaleEdit& edit = *draft;
    // When the tabs take no width, the name starts at the header's left edge instead of beside
    // them.
    if (ImGui::GetItemRectSize().x > 0.0f) {
        ImGui::SameLine();
    } else {
        ImGui::SetCursorScreenPos(header);
    }
    // NAME_RESERVE keeps room on the right for the history controls and the close icon, and the
    // name keeps at least 30 points.
    const float name_width = std::max(ImGui::GetContentRegionAvail().x - NAME_RESERVE, 30.0f);
    if (name_field(edit.draft.name, palette_, fonts_.get(TextStyle::Heading), name_width))
        edit.draft.name_typed = true;
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, header.y));
    // The ID scope keeps these history controls apart from others in the window.
    ImGui::PushID("edit");
    const int history = draw_history_controls(palette_, draft_undo_label(edit.history),
                                              draft_redo_label(edit.history), true);
    ImGui::PopID();
    requests.undo = history == HISTORY_UNDO;
    requests.redo = history == HISTORY_REDO;
    ImGui::SameLine(0.0f, 4.0f);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, header.y + 2.5f));
    if (rendering::sized_icon("edit-scale", rendering::IconKind::Gear, false, 23.0f,
                              "Close scale editor without applying \xC2\xB7 Escape", palette_)
            .clicked) {
        requests.close = true;
    }

    // Body in compact rows.
    const float body_top = header.y + HEADER_HEIGHT + HEADER_GAP;
    ImGui::SetCursorScreenPos(ImVec2(header.x, body_top));
    ImGui::PushFont(fonts_.get(TextStyle::Small));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5.0f, 2.0f));
    const PanelStyle style{&palette_, &fonts_};
    const float inner = ImGui::GetContentRegionAvail().x;
    draw_note_row(edit, style);
    draw_note_grid(edit, requests, header.x, inner);
    // The grid's removal and insertion are carried out before the mapping row and message draw, so
    // those show the new notes in the same frame.
    carry_out_grid(edit, requests.remove_row, requests.insert_row);
    draw_mapping_row(edit, style, header.x, inner);
    if (const auto line = message_line(edit)) {
        ImGui::PushStyleColor(ImGuiCol_Text, line->error ? palette_.error : palette_.muted);
        ImGui::PushTextWrapPos(header.x + inner);
        ImGui::TextUnformatted(line->text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    // The footer row sits at the bottom of the panel unless the rows above reach it.
    const float footer_top = header.y + height - FOOTER_ROW_HEIGHT - 2.0f;
    // The cursor only moves down, never back up over rows already drawn.
    if (ImGui::GetCursorScreenPos().y < footer_top) ImGui::SetCursorScreenPos(ImVec2(header.x, footer_top));
    footer_row(edit, requests, palette_);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // Toggling comes before update_audition so that a newly switched-on audition gets the draft's
    // scale in the same frame.
    if (requests.toggle_audition) toggle_audition(edit, *shared);
    // A frame that undoes or redoes is not observed as a change, so the step itself never lands in
    // the history. Other frames pass whether a pointer is held, so that a drag settles into one
    // step.
    if (requests.undo || requests.redo) {
        step_history(edit, requests.redo);
    } else {
        edit.history.observe(before, edit.draft.state(), ImGui::IsAnyMouseDown());
    }
    update_audition(edit, *shared);
    // Only one way out runs per frame: a pending question first, then a tab, then Close, then
    // Apply. These come last because closing or applying resets `draft`, and `edit` with it.
    if (edit.leaving) {
        if (const auto discard = discard_prompt(discard_question(edit))) answer_leave(*this, *discard);
    } else if (tab) {
        request_leave(*this, *tab);
    } else if (requests.close) {
        request_leave(*this, LeaveTo::Close);
    } else if (requests.apply) {
        apply_scale_edit(*this);
    }
}

} // namespace harmel::editor
