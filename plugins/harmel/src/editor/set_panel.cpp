// The Set panel: one row per slot of the project's Set, reordering by drag, drops from the library.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/editor.hpp"
#include "editor/rendering/icons.hpp"
#include "editor/set_view.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

using velto_ui::layout::Rect;
using velto_ui::typography::TextStyle;

namespace {
constexpr float SIDE_GAP = 6.0f;
constexpr float ICON = 23.0f;
constexpr float ROW_HEIGHT = ICON + 2.0f; // inner margin 1 above and below
// The slot button takes what the three icons and the margins leave, so the clear icon is never cut off.
constexpr float ADD_ROW_HEIGHT = 24.0f;
// While a drag is held within this many points of the list's top or bottom edge, the list scrolls
// by EDGE_SCROLL_STEP points each frame.
constexpr float EDGE_SCROLL_BAND = 18.0f;
constexpr float EDGE_SCROLL_STEP = 6.0f;
// A slot that was just assigned keeps the hover fill for this long after the assignment.
constexpr auto FLASH = std::chrono::milliseconds(700);
constexpr const char* CLEAR_SET_HINT =
    "Clear scale set\nKeep the active tuning as a single scale. Slot assignments reset; Undo restores the set.";

// What the rows asked for; carried out after the list is drawn, at most one of each kind.
struct SetRequests {
    std::optional<std::size_t> clear;
    std::optional<std::size_t> remove;
    std::optional<std::pair<std::string, std::size_t>> assign;
    std::optional<std::string> append;
    std::optional<std::pair<std::size_t, std::size_t>> move;
};

// Reads at most DataSize bytes and stops at the first NUL, so a payload without a terminator still
// yields a bounded id.
std::optional<std::string> scale_drag_id(const ImGuiPayload& payload) {
    if (payload.Data == nullptr || payload.DataSize <= 0) return std::nullopt;
    const char* data = static_cast<const char*>(payload.Data);
    return std::string(data, strnlen(data, static_cast<std::size_t>(payload.DataSize)));
}

// Accepts only a payload exactly as large as the uint32_t written by the row drag source. memcpy
// reads it without relying on the buffer's alignment.
std::optional<std::size_t> slot_drag_index(const ImGuiPayload& payload) {
    if (payload.Data == nullptr || payload.DataSize != sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t slot = 0;
    std::memcpy(&slot, payload.Data, sizeof slot);
    return slot;
}

// Only scale and slot drags count; other payloads do not trigger edge scrolling.
bool drag_under_way() {
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    return payload != nullptr && (payload->IsDataType(SCALE_DRAG) || payload->IsDataType(SLOT_DRAG));
}

std::optional<float> pointer_y() {
    if (!ImGui::IsMousePosValid()) return std::nullopt;
    return ImGui::GetIO().MousePos.y;
}

// Each edge gets 5-point dashes that start every 9 points, and the last dash is cut at the corner.
// For example, a 100-point edge has dashes starting at 0, 9, …, 99, twelve in all; the last one
// runs from 99 to 100.
void dashed_outline(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 colour) {
    // AddLine centres on pixel centres itself (+0.5): this keeps the 1-point dashes half a point inside.
    max = ImVec2(max.x - 1.0f, max.y - 1.0f);
    const ImVec2 corners[5] = {min, ImVec2(max.x, min.y), max, ImVec2(min.x, max.y), min};
    for (int edge = 0; edge < 4; ++edge) {
        const ImVec2 a = corners[edge], b = corners[edge + 1];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        const ImVec2 d((b.x - a.x) / length, (b.y - a.y) / length);
        for (float t = 0.0f; t < length; t += 9.0f) {
            const float end = std::min(t + 5.0f, length);
            list.AddLine(ImVec2(a.x + d.x * t, a.y + d.y * t), ImVec2(a.x + d.x * end, a.y + d.y * end), colour, 1.0f);
        }
    }
}
} // namespace

// Builds a SetView from the frame (occupied bits, allocated mask) and lets follow_active settle
// the selection and any scroll target. It then draws one row per view row, the add row and the
// append zone. The rows' requests run only after the list and the bottom bar are drawn.
void Editor::set_panel(const Rect& area, float height) {
    const FrameData& data = frame_;
    SetView view;
    // Slots beyond SLOT_COUNT are ignored, which keeps the shift inside the bitmask.
    for (std::size_t i = 0; i < data.slot_names.size() && i < harmel_core::SLOT_COUNT; ++i) {
        if (data.slot_names[i]) view.occupied |= 1u << i;
    }
    view.allocated = data.allocated_slots;
    const std::size_t active = data.active_slot;

    const bool targets_slot = std::holds_alternative<editor_model::SlotTarget>(view_target);
    const Following following = follow_active(active, last_active_slot, targets_slot, selected_slot, last_selected_slot);
    selected_slot = following.selected;

    const auto label_of = [&](std::size_t slot) {
        // For example, slot 2 holding "Just" gives "3: Just", and an unnamed or out-of-range slot
        // gives "3: Empty".
        const std::string name = slot < data.slot_names.size() && data.slot_names[slot] ? *data.slot_names[slot] : "Empty";
        return std::to_string(slot + 1) + ": " + name;
    };
    const auto now = std::chrono::steady_clock::now();
    SetRequests requests;

    ImGui::SetCursorScreenPos(area.min);
    ImGui::PushID("set-panel");
    // Leaves 24 points under the list for the bottom bar, but never lets the list be shorter than
    // 46 points.
    const float list_height = std::max(height - 24.0f, 46.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // A little short of the column: the details column follows without a gap of its own, and the rows'
    // icons would touch its text.
    ImGui::BeginChild("project-set", ImVec2(std::max(area.width() - SIDE_GAP, 40.0f), list_height), false);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect visible = window->InnerRect;
    // One point short of the list's edge, where the clip rectangle would cut the rows' right strokes.
    const float width = ImGui::GetContentRegionAvail().x - 1.0f;
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    ImFont* button_font = fonts_.get(TextStyle::Button);

    float rows_bottom = ImGui::GetCursorScreenPos().y;
    for (const std::size_t slot : view.rows()) {
        const bool occupied = view.holds(slot);
        const bool is_active = slot == active;
        const std::string label = label_of(slot);
        ImGui::PushID(static_cast<int>(slot));
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + width, min.y + ROW_HEIGHT);

        const bool flashing = recently_assigned && recently_assigned->first == slot && now - recently_assigned->second < FLASH;
        const bool targeted = view_target == editor_model::ViewTarget{editor_model::SlotTarget{static_cast<unsigned>(slot)}};
        // The targeted slot gets the selection stroke, except while the library is picking a scale
        // to append.
        const ImU32 stroke = targeted && pick_mode != editor_model::PickMode::Append ? palette_.selection : palette_.border;
        list.AddRectFilled(min, max, flashing ? palette_.hover : palette_.panel, 3.0f);
        list.AddRect(min, max, stroke, 3.0f, 0, 1.0f);

        ImGui::SetCursorScreenPos(ImVec2(min.x + 1.0f, min.y + 1.0f));
        if (rendering::sized_icon("activate", rendering::IconKind::Dot, is_active, ICON, "Activate this slot", palette_).clicked) {
            activate_slot(slot);
        }
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, min.y + 1.5f));
        ImGui::PushFont(button_font);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(is_active ? palette_.accent : palette_.text));
        ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
        // The button fills what the three icons and 2 points of margin leave. For example, a width
        // of 200 gives 200 - 2 - 69 = 129 points; the width never drops below 20.
        const bool pressed = ImGui::Button((label + "##slot").c_str(), ImVec2(std::max(width - 2.0f - 3.0f * ICON, 20.0f), 22.0f));
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
        ImGui::PopFont();
        const bool button_hovered = ImGui::IsItemHovered();
        if (button_hovered && payload == nullptr) {
            velto_ui::chrome::tooltip("%s\nClick to inspect; double-click to activate; drag to reorder", label.c_str());
            if (occupied) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        }
        // The release that ends a double click is no inspecting click: it would undo the activation.
        ImGuiStorage& memory = *ImGui::GetStateStorage();
        // The key is scoped by the row's PushID, so each slot keeps its own double-click flag.
        const ImGuiID double_click = ImGui::GetID("double-click");
        if (button_hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            memory.SetBool(double_click, true);
            activate_slot(slot);
        }
        // A press while the flag is set is the release that ends a double click. A plain click
        // only inspects the slot: it ends picking, targets the slot and stops any audition.
        if (pressed && !memory.GetBool(double_click)) {
            pick_mode = editor_model::PickMode::None;
            search_focus = false;
            selected_slot = slot;
            view_target = editor_model::SlotTarget{static_cast<unsigned>(slot)};
            shared->stop_audition();
            audition.reset();
        }
        // Cleared only once the button is up. The releasing frame has already checked the flag
        // above, so the release is still skipped.
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) memory.SetBool(double_click, false);
        if (ImGui::BeginPopupContextItem("slot-menu")) {
            if (ImGui::MenuItem(REMOVE_SLOT_ITEM)) requests.remove = slot;
            if (ImGui::MenuItem(CLEAR_SLOT_ITEM)) requests.clear = slot;
            ImGui::EndPopup();
        }
        // Only occupied rows can be dragged; the payload is the 4-byte index that slot_drag_index
        // expects.
        if (occupied && ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) {
            const std::uint32_t index = static_cast<std::uint32_t>(slot);
            ImGui::SetDragDropPayload(SLOT_DRAG, &index, sizeof index);
            ImGui::TextUnformatted(label.c_str());
            ImGui::EndDragDropSource();
        }

        ImGui::SameLine(0.0f, 0.0f);
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, min.y + 1.0f));
        const auto replace = occupied ? rendering::sized_icon("replace-slot", rendering::IconKind::CircularArrows, false, ICON,
                                                              "Choose a replacement for this slot", palette_)
                                      : rendering::sized_icon("replace-slot", rendering::IconKind::Plus, false, ICON,
                                                              "Choose a scale for this empty slot", palette_);
        if (replace.clicked) begin_replace_scale(slot);
        ImGui::SameLine(0.0f, 0.0f);
        const char* clear_tooltip = view.clear_tooltip(slot);
        // The Shift hint is added only to the slot-clearing tooltip, because only then does
        // Shift-click remove the slot instead of clearing it.
        const std::string clear_hint = clear_tooltip == CLEAR_SLOT_TOOLTIP
                                           ? std::string(clear_tooltip) + "\n" + SHIFT_REMOVES_HINT
                                           : clear_tooltip;
        if (rendering::sized_icon("clear", rendering::IconKind::Cross, false, ICON, clear_hint.c_str(),
                                  palette_)
                .clicked) {
            if (ImGui::GetIO().KeyShift) {
                requests.remove = slot;
            } else {
                requests.clear = slot;
            }
        }

        // The drop target spans the whole row, not only the button. A scale drop assigns the scale
        // to this slot; a slot drop moves the dragged slot before or after this row.
        if (ImGui::BeginDragDropTargetCustom(ImRect(min, max), ImGui::GetID("drop"))) {
            const ImGuiDragDropFlags flags = ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect;
            if (const ImGuiPayload* scale = ImGui::AcceptDragDropPayload(SCALE_DRAG, flags)) {
                list.AddRect(min, max, palette_.accent, 3.0f, 0, 2.0f);
                if (scale->IsDelivery()) {
                    if (auto id = scale_drag_id(*scale)) requests.assign = std::make_pair(std::move(*id), slot);
                }
            } else if (const ImGuiPayload* dragged = ImGui::AcceptDragDropPayload(SLOT_DRAG, flags)) {
                // slot_drop_position picks the insertion point from the pointer's height within
                // the row. The accent line is drawn just above the row when the insertion is this
                // slot, and just below it otherwise.
                const std::size_t insertion = slot_drop_position(slot, min.y, max.y, pointer_y());
                const float y = insertion == slot ? min.y - 1.0f : max.y + 1.0f;
                list.AddLine(ImVec2(min.x, y), ImVec2(max.x, y), palette_.accent, 2.0f);
                if (dragged->IsDelivery()) {
                    // move_destination turns the insertion point into the index the dragged slot
                    // should end up at.
                    if (auto from = slot_drag_index(*dragged)) requests.move = std::make_pair(*from, move_destination(*from, insertion));
                }
            }
            ImGui::EndDragDropTarget();
        }

        // The row's widgets overlap, so the cursor goes back to the row's corner, and a dummy of
        // the full row height sets where the next row starts.
        ImGui::SetCursorScreenPos(min);
        ImGui::Dummy(ImVec2(width, ROW_HEIGHT));
        // Centres the row that follow_active asked to bring into view.
        if (following.scroll_to == slot) ImGui::SetScrollHereY(0.5f);
        rows_bottom = max.y;
        ImGui::PopID();
    }

    // Shown only while the Set has a free slot. A click switches to the library in append mode,
    // turns the scale set on, opens the browser if closed, and marks that the view should return
    // to the Set.
    if (view.has_free_slot()) {
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + width, min.y + ADD_ROW_HEIGHT);
        const bool clicked = ImGui::InvisibleButton("add-scale-row", ImVec2(width, ADD_ROW_HEIGHT));
        const bool hovered = ImGui::IsItemHovered();
        if (hovered && payload == nullptr) velto_ui::chrome::tooltip("Add a scale \xC2\xB7 click to browse, or drop a scale here");
        const bool picking = pick_mode == editor_model::PickMode::Append;
        const ImU32 colour = picking ? palette_.selection : hovered ? palette_.text : palette_.muted;
        if (picking || hovered) list.AddRectFilled(min, max, palette_.panel, 3.0f);
        dashed_outline(list, min, max, colour);
        const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
        list.AddLine(ImVec2(c.x - 5.0f, c.y), ImVec2(c.x + 5.0f, c.y), colour, 1.3f);
        list.AddLine(ImVec2(c.x, c.y - 5.0f), ImVec2(c.x, c.y + 5.0f), colour, 1.3f);
        if (clicked) {
            set_view = false;
            shared->enable_scale_set();
            if (!host.empty()) host.request_callback();
            pick_mode = editor_model::PickMode::Append;
            return_to_set = true;
            if (!preferences.view.browser_open) {
                preferences.view.browser_open = true;
                save_preferences();
            }
        }
    }

    // The append drop zone: everything below the last row, within the visible list.
    const ImRect zone(ImVec2(visible.Min.x, std::max(rows_bottom, visible.Min.y)), visible.Max);
    if (zone.GetHeight() > 0.0f && ImGui::BeginDragDropTargetCustom(zone, ImGui::GetID("append-scale"))) {
        const ImGuiDragDropFlags flags = ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect;
        if (const ImGuiPayload* scale = ImGui::AcceptDragDropPayload(SCALE_DRAG, flags)) {
            list.AddRect(zone.Min, zone.Max, palette_.accent, 3.0f, 0, 2.0f);
            if (scale->IsDelivery()) {
                if (auto id = scale_drag_id(*scale)) requests.append = std::move(*id);
            }
        } else if (const ImGuiPayload* dragged = ImGui::AcceptDragDropPayload(SLOT_DRAG, flags)) {
            list.AddLine(zone.Min, ImVec2(zone.Max.x, zone.Min.y), palette_.accent, 2.0f);
            if (dragged->IsDelivery()) {
                // A slot dropped below the rows moves to the position the view gives for an
                // append.
                if (auto from = slot_drag_index(*dragged)) requests.move = std::make_pair(*from, view.append_move_target());
            }
        }
        ImGui::EndDragDropTarget();
    }

    // Scrolling towards an edge while dragging.
    if (drag_under_way() && ImGui::IsMousePosValid()) {
        const ImVec2 p = ImGui::GetIO().MousePos;
        if (p.x >= visible.Min.x && p.x <= visible.Max.x) {
            if (p.y >= visible.Min.y && p.y < visible.Min.y + EDGE_SCROLL_BAND) {
                ImGui::SetScrollY(std::max(ImGui::GetScrollY() - EDGE_SCROLL_STEP, 0.0f));
            } else if (p.y <= visible.Max.y && p.y > visible.Max.y - EDGE_SCROLL_BAND) {
                ImGui::SetScrollY(std::min(ImGui::GetScrollY() + EDGE_SCROLL_STEP, ImGui::GetScrollMaxY()));
            }
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(2);

    // Bottom bar, under the list at the panel's left edge (not the window's).
    ImGui::SetCursorScreenPos(ImVec2(area.min.x, area.min.y + list_height + 4.0f));
    // Clearing the set needs no pending work, no open draft and a project that uses the scale set.
    const bool clear_enabled = !user_work_pending() && !draft.has_value() && data.uses_scale_set;
    const auto clear_set = rendering::sized_icon("clear-scale-set", rendering::IconKind::Bin, false, 16.0f,
                                                 nullptr, palette_, clear_enabled);
    if (clear_set.hovered) velto_ui::chrome::tooltip("%s", CLEAR_SET_HINT);
    ImGui::PopID();

    // Stored before the requests run, because remove_slot and move_slot set these again for the
    // Set they leave behind.
    last_active_slot = active;
    last_selected_slot = selected_slot;

    if (clear_set.clicked) set_history_action(0);
    if (requests.clear) clear_slot(*requests.clear);
    if (requests.remove) remove_slot(*requests.remove);
    if (requests.assign) enqueue(AssignCommand{requests.assign->first, requests.assign->second});
    if (requests.append) enqueue(AppendCommand{*requests.append});
    if (requests.move) move_slot(requests.move->first, requests.move->second);
}

// On failure, the error goes to the status line. On success, a fresh snapshot decides what to
// show: if the cleared slot was active and the position moved away, the view follows the new
// active slot. If the slot is no longer shown and was selected, the selection moves to the active
// slot. The host is asked for a callback either way.
void Editor::clear_slot(std::size_t slot) {
    const std::size_t was_active = frame_.active_slot;
    if (auto cleared = shared->clear(slot); !cleared) {
        status_message = cleared.error();
    } else {
        const harmel_core::Project project = shared->snapshot();
        const std::size_t now_active = project.parameters.position;
        if (slot == was_active && now_active != slot) follow_slot(now_active);
        // A slot stays shown when it still holds a scale or its allocated bit is set. For example,
        // allocated_slots 0b0100 keeps slot 2 shown even when it is empty.
        const bool still_shown = slot < project.slots.size() && (project.slots[slot].has_value() || (project.allocated_slots >> slot & 1u) != 0);
        if (!still_shown && slot != now_active && selected_slot == slot) {
            selected_slot = now_active;
            view_target = editor_model::FollowActive{};
            last_selected_slot.reset();
        }
    }
    if (!host.empty()) host.request_callback();
}

// A failed removal only reports its error, and the host gets no callback.
void Editor::remove_slot(std::size_t slot) {
    const std::size_t was_active = frame_.active_slot;
    if (auto removed = shared->remove_slot(slot); !removed) {
        status_message = removed.error();
        return;
    }
    const std::size_t now_active = shared->snapshot().parameters.position;
    const std::optional<std::size_t> selected = remap_after_remove(selected_slot, slot);
    const auto* target = std::get_if<editor_model::SlotTarget>(&view_target);
    const std::optional<std::size_t> targeted =
        target ? remap_after_remove(target->index, slot) : std::nullopt;
    // The view falls back to following the active slot when the removed slot was active or when
    // the selection or targeted slot has no index after the removal. Otherwise, both keep pointing
    // at the same slots under their new indices.
    if (slot == was_active || !selected || (target && !targeted)) {
        follow_slot(now_active); // the scale on show went with its slot: show what sounds now
    } else {
        selected_slot = *selected;
        if (targeted) view_target = editor_model::SlotTarget{static_cast<unsigned>(*targeted)};
    }
    last_active_slot = now_active;
    last_selected_slot.reset();
    status_message.reset();
    if (!host.empty()) host.request_callback();
}

void Editor::move_slot(std::size_t from, std::size_t to) {
    if (auto moved = shared->move_slot(from, to); !moved) {
        status_message = moved.error();
        return;
    }
    // Selection, target and the remembered active slot are all remapped, so they keep pointing at
    // the same scales after the reorder.
    selected_slot = remap_after_move(selected_slot, from, to);
    if (const auto* target = std::get_if<editor_model::SlotTarget>(&view_target)) {
        view_target = editor_model::SlotTarget{static_cast<unsigned>(remap_after_move(target->index, from, to))};
    }
    last_active_slot = remap_after_move(frame_.active_slot, from, to);
    last_selected_slot.reset();
    status_message.reset();
    if (!host.empty()) host.request_callback();
}

// Drops any pick, search focus and audition, and makes the view follow the active slot, with this
// slot selected.
void Editor::follow_slot(std::size_t slot) {
    pick_mode = editor_model::PickMode::None;
    search_focus = false;
    selected_slot = slot;
    shared->stop_audition();
    audition.reset();
    view_target = editor_model::FollowActive{};
}

void Editor::activate_slot(std::size_t slot) {
    follow_slot(slot);
    // The slot index is sent as the Set position parameter, which makes that slot the active one.
    shared->edit_parameter(editor_model::PARAM_SET_POSITION, static_cast<double>(slot));
    if (!host.empty()) host.request_callback();
}

// Targets the slot, stops the audition and opens the library with the search focused. The pick
// mode is first reset so nothing stays in append mode.
void Editor::begin_replace_scale(std::size_t slot) {
    pick_mode = editor_model::PickMode::None;
    search_focus = true;
    selected_slot = slot;
    view_target = editor_model::SlotTarget{static_cast<unsigned>(slot)};
    shared->stop_audition();
    audition.reset();
    set_view = false;
    shared->enable_scale_set();
    if (!host.empty()) host.request_callback();
    if (!preferences.view.browser_open) {
        preferences.view.browser_open = true;
        save_preferences();
    }
    // Occupancy is read from the session, not from the frame data. An occupied slot is picked in
    // Replace mode; an empty one leaves pick_mode at None, while pick_slot is still set.
    const bool occupied = shared->with_session([&](harmel_core::Session& session) {
        return slot < session.project.slots.size() && session.project.slots[slot].has_value();
    });
    pick_slot = slot;
    pick_mode = occupied ? editor_model::PickMode::Replace : editor_model::PickMode::None;
}

} // namespace harmel::editor
