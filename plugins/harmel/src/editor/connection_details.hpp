#pragma once
// The MTS-ESP connection details modal: explains a blocked connection and offers the reset.

#include <cstdint>
#include <functional>
#include <vector>

#include "editor_theme.hpp"
#include "velto_ui/typography.hpp"

namespace harmel::editor {

inline constexpr const char* CONNECTION_DETAILS_ID = "mts-connection-details";
inline constexpr const char* CONNECTION_TITLE = "Harmel is not sending tuning.";
// The title when the panel was opened from a status that was not blocked.
inline constexpr const char* OUTPUT_TITLE = "Tuning output";
inline constexpr float CONNECTION_WIDTH = 400.0f; // the body's width
inline constexpr float CONNECTION_CLOSE_ICON = 23.0f;

struct ConnectionBody {
    std::vector<const char*> texts;
    bool offer_reset = false;
};

// What the body says for a status code and the runtime's reset-available flag.
ConnectionBody connection_body(std::uint8_t code, bool reset_available);

struct ConnectionDetailsResult {
    bool close = false;
    bool reset = false; // "Reset and reconnect" was clicked (the modal closes too)
};

// Draws the body inside the open modal (400 points wide). `opened_blocked`: the panel was opened from
// the blocked status (otherwise it is about the tuning outputs and says nothing of a blocked master);
// `more` draws further sections above the buttons.
ConnectionDetailsResult draw_connection_details(std::uint8_t code, bool reset_available,
                                                const editor_theme::Palette& palette,
                                                const velto_ui::typography::Fonts& fonts,
                                                bool opened_blocked = true,
                                                const std::function<void(float width)>& more = {});

} // namespace harmel::editor
