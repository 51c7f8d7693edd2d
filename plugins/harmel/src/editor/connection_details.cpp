#include "editor/connection_details.hpp"

#include <algorithm>

#include <imgui.h>

#include "editor/rendering/icons.hpp"

namespace harmel::editor {

ConnectionBody connection_body(std::uint8_t code, bool reset_available) {
    ConnectionBody body;
    if (code != 2) {
        body.texts = {"The connection status has changed. Close this panel to check the footer."};
        return body;
    }
    body.texts.push_back("MTS reports another tuning master. A plugin crash or sandbox restart can also leave this "
                         "connection behind.");
    if (reset_available) {
        body.texts.push_back("Reset only if no other tuning master is running. This clears the shared tuning and "
                             "client registrations, then reconnects Harmel with its current scale.");
        body.texts.push_back("After resetting, disable all receiving instruments before enabling them again, or "
                             "reload them together, to rebuild the client count.");
        body.offer_reset = true;
    } else {
        body.texts.push_back("Reset is unavailable for this connection. Close or disable the other tuning master to "
                             "let Harmel connect.");
    }
    return body;
}

ConnectionDetailsResult draw_connection_details(std::uint8_t code, bool reset_available,
                                                const editor_theme::Palette& palette,
                                                const velto_ui::typography::Fonts& /*fonts*/, bool opened_blocked,
                                                const std::function<void(float width)>& more) {
    ConnectionDetailsResult result;
    constexpr float WIDTH = 400.0f;
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    // Title row: strong text on the left, the close icon on the right.
    // Strong text: body size in the full text colour (the body below uses the same size).
    ImGui::PushStyleColor(ImGuiCol_Text, palette.text);
    ImGui::TextUnformatted(opened_blocked ? CONNECTION_TITLE : OUTPUT_TITLE);
    ImGui::PopStyleColor();
    const ImVec2 after_title = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(origin.x + WIDTH - 23.0f, origin.y));
    if (rendering::sized_icon("close-connection", rendering::IconKind::Cross, false, 23.0f, "Cancel (Escape)",
                              palette)
            .clicked) {
        result.close = true;
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, std::max(after_title.y, origin.y + 23.0f + ImGui::GetStyle().ItemSpacing.y)));

    ImGui::Dummy(ImVec2(WIDTH, 0.0f));
    const ConnectionBody body = opened_blocked ? connection_body(code, reset_available) : ConnectionBody{};
    ImGui::PushTextWrapPos(origin.x - ImGui::GetWindowPos().x + WIDTH);
    for (const char* text : body.texts) ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();

    if (more) more(WIDTH);
    ImGui::Spacing();
    if (body.offer_reset) {
        if (ImGui::Button("Reset and reconnect")) {
            result.reset = true;
            result.close = true;
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("Cancel")) result.close = true;
    return result;
}

} // namespace harmel::editor
