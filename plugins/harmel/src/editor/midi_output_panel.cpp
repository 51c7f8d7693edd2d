/*
 * Draws the MIDI output section from a MidiOutputView: mode radio buttons, device and program
 * fields, a Send now button and a status line. It returns requests rather than changing the view.
 * Edits go to a local copy of the setting, and out.setting takes the whole copy whenever any
 * control changes, so a later control's request includes earlier edits from the same frame.
 * last_sent_text builds the status line from a SentReport.
 */
#include "editor/midi_output_panel.hpp"

#include <algorithm>
#include <array>

#include <imgui.h>

namespace harmel::editor {

namespace mt = harmel_core::midi_tuning;

namespace {

// Both tables are indexed by the loop counter, which is cast to mt::Mode, so entry i must match
// the mode whose value is i.
constexpr std::array<const char*, 3> MODE_LABELS{"Off", "Note changes", "Bulk dump"};
constexpr std::array<const char*, 3> MODE_TIPS{
    "Send no MIDI tuning messages",
    "Real-time single-note tuning changes: only the notes that changed, as the tuning moves",
    "A non-real-time bulk tuning dump of all 128 notes at every change",
};

// A 0 … 127 number field; true when the user changed it.
bool byte_field(const char* id, const char* label, std::uint8_t& value, const char* format, const char* tip,
                const editor_theme::Palette& palette) {
    ImGui::PushStyleColor(ImGuiCol_Text, palette.muted);
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    ImGui::SameLine();
    // DragInt edits an int, so the byte goes through a copy; a speed of 0.2 needs about five
    // pixels of drag per step.
    int v = value;
    ImGui::SetNextItemWidth(64.0f);
    const bool changed = ImGui::DragInt(id, &v, 0.2f, 0, 127, format, ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    // The clamp is applied again before narrowing, so the byte can never wrap.
    if (changed) value = static_cast<std::uint8_t>(std::clamp(v, 0, 127));
    return changed;
}

} // namespace

std::string last_sent_text(const mt::SentReport& report) {
    // A sequence of 0 means no report has been made.
    if (report.sequence == 0) return "Nothing sent yet";
    std::string text = "Last sent: ";
    if (report.mode == mt::Mode::BulkDump) {
        text += "bulk dump, " + std::to_string(report.bytes) + " bytes";
    } else {
        // With 1 note, 3 messages and 24 bytes, this reads "Last sent: 1 note in 3 messages, 24
        // bytes".
        text += std::to_string(report.notes) + (report.notes == 1 ? " note" : " notes") + " in " +
                std::to_string(report.messages) + (report.messages == 1 ? " message, " : " messages, ") +
                std::to_string(report.bytes) + " bytes";
    }
    if (!report.taken) text += " (waiting for the host to process audio)";
    return text;
}

MidiOutputRequests draw_midi_output_panel(const MidiOutputView& view, const editor_theme::Palette& palette,
                                          float width) {
    MidiOutputRequests out;
    mt::Setting setting = view.setting;
    // The right edge is taken before anything is drawn, so it marks the panel's full width.
    const float right = ImGui::GetCursorPosX() + width;
    ImGui::PushID("midi-output");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Text, palette.text);
    ImGui::TextUnformatted(MIDI_OUTPUT_TITLE);
    ImGui::PopStyleColor();

    for (std::size_t i = 0; i < MODE_LABELS.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (ImGui::RadioButton(MODE_LABELS[i], setting.mode == static_cast<mt::Mode>(i))) {
            setting.mode = static_cast<mt::Mode>(i);
            out.setting = setting;
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", MODE_TIPS[i]);
    }

    // The format string "All (127)" has no conversion, so the field shows that text while the
    // device is ALL_DEVICES.
    const bool all = setting.address.device == mt::ALL_DEVICES;
    if (byte_field("##device", "Device", setting.address.device, all ? "All (127)" : "%d",
                   "Device number of the receiver; 127 addresses every device", palette))
        out.setting = setting;
    ImGui::SameLine(0.0f, 16.0f);
    if (byte_field("##program", "Program", setting.address.program, "%d", "Tuning program the messages write, 0 to 127",
                   palette))
        out.setting = setting;

    // This reads view.setting rather than the edited copy, so a mode chosen this frame enables the
    // button only on the next frame.
    const bool on = view.setting.mode != mt::Mode::Off;
    ImGui::BeginDisabled(!on);
    if (ImGui::Button("Send now")) out.send_now = true;
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", on ? "Send the whole tuning again" : "Choose a mode to send tuning messages");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, palette.muted);
    // The wrap position stays at least 60 points past the cursor, even when the panel is narrower.
    ImGui::PushTextWrapPos(std::max(ImGui::GetCursorPosX() + 60.0f, right));
    // The temporary string lives until the end of the full expression, so its c_str stays valid
    // during the call.
    ImGui::TextUnformatted(view.last_sent ? last_sent_text(*view.last_sent).c_str() : "");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopID();
    return out;
}

} // namespace harmel::editor
