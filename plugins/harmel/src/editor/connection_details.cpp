/*
 * Builds and draws the contents of the connection details modal. connection_body picks the
 * paragraphs and whether a reset is offered, from a status code and the runtime's reset flag.
 * draw_connection_details then lays out a title row with a close icon, those paragraphs wrapped to
 * the panel width, an optional caller section and the buttons. It returns the clicks as a result
 * that the caller acts on; nothing here changes the runtime.
 */
#include "editor/connection_details.hpp"

#include <algorithm>

#include <imgui.h>

#include "editor/rendering/icons.hpp"

namespace harmel::editor {

ConnectionBody connection_body(std::uint8_t code, bool reset_available) {
    ConnectionBody body;
    // Only code 2 gets the blocked-master explanation. Any other code, for example 0, yields the
    // single generic line and offer_reset stays false.
    if (code != 2) {
        body.texts = {"The connection status has changed. Close this panel to check the footer."};
        return body;
    }
    body.texts.push_back(
        "MTS reports another tuning master. A plugin crash or sandbox restart can also leave this "
        "connection behind.");
    if (reset_available) {
        body.texts.push_back(
            "Reset only if no other tuning master is running. This clears the shared tuning and "
            "client registrations, then reconnects Harmel with its current scale.");
        body.texts.push_back(
            "After resetting, disable all receiving instruments before enabling them again, or "
            "reload them together, to rebuild the client count.");
        // This flag is the only thing that makes draw_connection_details show the reset button.
        body.offer_reset = true;
    } else {
        body.texts.push_back(
            "Reset is unavailable for this connection. Close or disable the other tuning master to "
            "let Harmel connect.");
    }
    return body;
}

ConnectionDetailsResult draw_connection_details(std::uint8_t code, bool reset_available,
                                                const editor_theme::Palette& palette,
                                                const velto_ui::typography::Fonts& /*fonts*/, bool opened_blocked,
                                                const std::function<void(float width)>& more) {
    ConnectionDetailsResult result;
    // Every part below takes the height of its content and the toolkit's item spacing after it, so the
    // panel is as tall as what it says and further sections simply follow in the flow.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The row is as tall as the larger of the icon and a text line. With a 16-point line the row
    // is 23 points and the title sits (23 − 16) / 2 = 3.5 points down.
    const float row = std::max(CONNECTION_CLOSE_ICON, ImGui::GetTextLineHeight());

    // Title row: strong text (body size in the full text colour) on the left, centred on the close icon.
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(origin.x, origin.y + (row - ImGui::GetTextLineHeight()) * 0.5f), palette.text,
        opened_blocked ? CONNECTION_TITLE : OUTPUT_TITLE);
    // Right-aligns the icon inside the panel: its left edge is 400 − 23 = 377 points from the
    // origin.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + CONNECTION_WIDTH - CONNECTION_CLOSE_ICON,
                                     origin.y + (row - CONNECTION_CLOSE_ICON) * 0.5f));
    if (rendering::sized_icon("close-connection", rendering::IconKind::Cross, false, CONNECTION_CLOSE_ICON,
                              "Cancel (Escape)", palette)
            .clicked) {
        result.close = true;
    }
    // The title went straight to the draw list, which does not move the cursor. Rewinding here and
    // placing a Dummy reserves exactly one row for the layout that follows.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(CONNECTION_WIDTH, row));

    // When the panel was not opened from the blocked status, the body is empty whatever the code
    // is, so neither paragraphs nor the reset button appear.
    const ConnectionBody body = opened_blocked ? connection_body(code, reset_available) : ConnectionBody{};
    // The wrap position is in window-local coordinates, so the screen origin is turned into a
    // local one before the width is added.
    ImGui::PushTextWrapPos(origin.x - ImGui::GetWindowPos().x + CONNECTION_WIDTH);
    for (const char* text : body.texts)
        ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();

    // The section is drawn before the buttons and gets the panel width, so it can wrap to the same
    // 400 points.
    if (more) more(CONNECTION_WIDTH);
    if (body.offer_reset) {
        if (ImGui::Button("Reset and reconnect")) {
            result.reset = true;
            // A reset also closes the modal, so the caller handles both in the same frame.
            result.close = true;
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("Cancel")) result.close = true;
    return result;
}

} // namespace harmel::editor
