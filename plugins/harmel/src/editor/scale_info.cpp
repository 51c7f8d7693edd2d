// The texts beside the circle diagram: the details column of the library area and the info column
// of the full-width panel.
#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "editor/number_text.hpp"
#include "editor/rendering/scale_diagram.hpp"
#include "editor/scale_navigation.hpp"
#include "editor/scale_panel_parts.hpp"
#include "editor/text_fit.hpp"
#include "library/listening.hpp"
#include "velto_ui/chrome.hpp"

namespace harmel::editor {

namespace {
// Puts the source mapping's reference note and its frequency, with three decimals via
// format_number, into a fixed explanation.
std::string mapping_tooltip(int reference_note, double reference_hz) {
    return "Each consecutive MIDI key advances one scale degree unless a custom keyboard mapping changes it. "
           "Piano-key names do not indicate the resulting pitches. Frequency reference: MIDI " +
           std::to_string(reference_note) + " at " + format_number(reference_hz, 3) +
           " Hz in the source mapping; the footer sets its current frequency.";
}

// Slots are zero-based internally and shown one-based: slot 0 reads as "…1".
std::string slot_line(const char* prefix, std::size_t slot) {
    return prefix + std::to_string(slot + 1);
}

void summary_line(const PanelStyle& style, const editor_model::ScaleShape& shape, float size, float width) {
    // Both uses of sized_text in this file treat its result as the trigger for a tooltip. Here the
    // period detail is shown when it returns true.
    if (sized_text(style.fonts, size, style.palette.accent, shape.summary(), width)) {
        velto_ui::chrome::tooltip("%s", shape.period_detail().c_str());
    }
}

// Measures the description wrapped at width and caps the child at 46 units, so longer text
// scrolls. The text wraps narrower by the scrollbar width so the scrollbar does not cover it.
// Empty text draws nothing.
void description_area(const PanelStyle& style, const std::string& text, float width) {
    if (text.empty()) return;
    ImFont* font = font_for_size(style.fonts, 14.0f);
    const float height = font->CalcTextSizeA(14.0f, FLT_MAX, width, text.c_str()).y;
    ImGui::BeginChild("scale-description", ImVec2(width, std::min(height + 2.0f, 46.0f)), false);
    sized_text(style.fonts, 14.0f, style.palette.text, text, width - ImGui::GetStyle().ScrollbarSize);
    ImGui::EndChild();
}
} // namespace

// Has three states: a shown scale, a preview that failed to load, or a plain line reading loading
// or the engine name.
void draw_details_column(Editor& editor, const PanelStyle& style, const ShownScale& shown, float width,
                         float max_height) {
    const auto& palette = style.palette;
    const auto& frame = editor.frame_data();
    // Two style vars and one colour are pushed here and popped at the end in matching counts. The
    // child is never shorter than 64.
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 4.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild("browser-details", ImVec2(width, std::max(max_height, 64.0f)), false);
    const float text_width = width - 6.0f;
    if (shown.scale) {
        const auto& preset = shown.scale->preset();
        // Slot status is only given for a non-active slot, never for a preview.
        if (shown.slot != frame.active_slot && !shown.preview) {
            sized_text(style.fonts, 11.0f, palette.muted, slot_line("INACTIVE \xC2\xB7 SLOT ", shown.slot));
        }
        ImFont* heading = font_for_size(style.fonts, 18.0f);
        // The name is wrapped to at most two rows. Hovering the group shows the full name.
        const auto rows = wrap_rows(*heading, 18.0f, preset.display_name, text_width, 2);
        ImGui::BeginGroup();
        for (const std::string& row : rows)
            sized_text(style.fonts, 18.0f, palette.text, row);
        ImGui::EndGroup();
        if (ImGui::IsItemHovered()) velto_ui::chrome::tooltip("%s", preset.display_name.c_str());
        const auto shape = editor_model::ScaleShape::from_scale(*shown.scale);
        rendering::draw_scale_compared(shape, palette, false, 56.0f);
        summary_line(style, shape, 11.0f, text_width);
        sized_text(style.fonts, 11.0f, palette.muted,
                   editor_model::mapping_summary(preset, shown.scale->prepared()), text_width);
        editor.playing_ideas(playing_idea_for(*shown.scale));
    } else if (shown.preview && editor.preview_error) {
        sized_text(style.fonts, 14.0f, palette.text, "Could not load scale", text_width);
        sized_text(style.fonts, 11.0f, palette.error, *editor.preview_error, text_width);
    } else {
        sized_text(style.fonts, 14.0f, palette.muted,
                   shown.preview ? "Loading scale\xE2\x80\xA6" : frame.engine_name, text_width);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

// Draws the panel's info column. Without a scale it shows the preview or slot state and returns
// early. With a scale it shows navigation, the summary, the description, the mapping and the set
// position.
void draw_info_column(Editor& editor, const PanelStyle& style, const ShownScale& shown, float width) {
    const auto& palette = style.palette;
    const auto& frame = editor.frame_data();
    const bool active = shown.slot == frame.active_slot;
    if (!shown.scale) {
        if (shown.preview) {
            if (editor.preview_error) {
                sized_text(style.fonts, 20.0f, palette.text, "Could not load scale", width);
                ImGui::BeginChild("scale-load-error", ImVec2(width, 64.0f), false);
                sized_text(style.fonts, 14.0f, palette.error, *editor.preview_error, width - 8.0f);
                ImGui::EndChild();
            } else {
                sized_text(style.fonts, 20.0f, palette.text, "Loading scale\xE2\x80\xA6", width);
            }
            return;
        }
        // Reached only for an empty slot outside preview.
        sized_text(style.fonts, 14.0f, palette.muted, slot_line("UNASSIGNED \xC2\xB7 SLOT ", shown.slot),
                   width);
        // The active empty slot shows the engine's name. The hint or held-tuning line below
        // depends on whether the slot is active and on the status code.
        sized_text(style.fonts, 20.0f, palette.text, active ? frame.engine_name : std::string("Empty slot"),
                   width);
        if (!active) {
            sized_text(style.fonts, 14.0f, palette.muted, "Choose a scale from the Library for this slot.",
                       width);
        } else if (frame.status.code == static_cast<std::uint8_t>(editor_model::StatusCode::Active)) {
            sized_text(style.fonts, 14.0f, palette.muted, "Empty slot \xC2\xB7 holding the previous tuning",
                       width);
        }
        return;
    }

    const auto& preset = shown.scale->preset();
    const auto& prepared = shown.scale->prepared();
    if (shown.preview || !active) {
        // Returns the view to the active slot: it stops the audition, follows the active slot,
        // drops the audition state and leaves any pick mode.
        if (ImGui::SmallButton("Show active")) {
            editor.shared->stop_audition();
            editor.view_target = editor_model::FollowActive{};
            editor.audition.reset();
            editor.pick_mode = editor_model::PickMode::None;
        }
        if (shown.preview) {
            ImGui::SameLine();
            // Centred on the button's row.
            const float row = ImGui::GetItemRectSize().y;
            // Centres the 11-unit label on the button's row. A row of 19 gives (19 − 11) × 0.5 − 1
            // = 3, and small rows clamp to 0.
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max((row - 11.0f) * 0.5f - 1.0f, 0.0f));
            sized_text(style.fonts, 11.0f, palette.accent,
                       editor.shared->auditioning() ? "AUDITION" : "PREVIEW");
        }
    }
    if (!active && !shown.preview) {
        sized_text(style.fonts, 14.0f, palette.muted, slot_line("INACTIVE \xC2\xB7 SLOT ", shown.slot),
                   width);
    }
    const auto shape = editor_model::ScaleShape::from_scale(*shown.scale);
    summary_line(style, shape, 14.0f, width);

    // A preset that matches a factory entry passes that entry's description. Otherwise nullopt is
    // passed and shown_description decides from the preset alone.
    const listening::FactoryEntry* entry = listening::factory(preset);
    description_area(style,
                     editor_model::shown_description(
                         entry ? std::optional(entry->preset.description) : std::nullopt, preset),
                     width);

    if (sized_text(style.fonts, 14.0f, palette.muted, editor_model::mapping_summary(preset, prepared),
                   width)) {
        velto_ui::chrome::tooltip("%s", mapping_tooltip(static_cast<int>(prepared.reference_note),
                                                prepared.reference_frequency)
                                    .c_str());
    }
    if (active && !shown.preview) {
        // set_position returns nothing when fewer than two slots are occupied, so the set line
        // only appears for real sets.
        if (const auto position = set_position(frame.slot_names, frame.allocated_slots, shown.slot)) {
            char line[64];
            // The buffer holds 64 bytes. snprintf truncates anything longer rather than
            // overrunning it.
            std::snprintf(line, sizeof line, "Scale set \xC2\xB7 %zu of %zu", position->first,
                          position->second);
            sized_text(style.fonts, 14.0f, palette.muted, line, width);
        }
    }
    editor.playing_ideas(playing_idea_for(*shown.scale));
}

} // namespace harmel::editor
