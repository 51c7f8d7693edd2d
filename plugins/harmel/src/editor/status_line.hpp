#pragma once
// The latest status message where the user is looking: a line just above the footer, for a few seconds
// after the message arrived. The about menu keeps the message after the line has gone.

#include <chrono>
#include <optional>

#include "editor_model.hpp"
#include "editor_theme.hpp"
#include "velto_ui/layout.hpp"
#include "velto_ui/typography.hpp"

namespace harmel::editor {

inline constexpr const char* STATUS_LINE_ID = "status-line";
inline constexpr float STATUS_LINE_HEIGHT = 20.0f;
inline constexpr std::chrono::seconds STATUS_LINE_TIME{6};

// The message's colour: errors in `error`, every other message in `muted`.
ImU32 status_colour(const editor_theme::Palette& palette, editor_model::StatusMessage::Kind kind);

// Whether the line shows `message` at `now`.
bool status_line_shown(const std::optional<editor_model::StatusMessage>& message,
                       std::chrono::steady_clock::time_point now);

// The strip of the line for a window: full width less the main area's margins, right above the footer.
velto_ui::layout::Rect status_line_rect(const velto_ui::layout::Rect& root);

// Draws the line over the main area while the message is shown. The pointer on it keeps it shown (a cut
// text shows whole in the tooltip); a click hides it.
void draw_status_line(std::optional<editor_model::StatusMessage>& message,
                      const velto_ui::layout::Rect& strip, const editor_theme::Palette& palette,
                      const velto_ui::typography::Fonts& fonts);

} // namespace harmel::editor
