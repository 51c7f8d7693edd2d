#pragma once
// Drawing of the guide dialog and of its Markdown text, apart from the Editor so both can be driven
// frame by frame in tests. Nothing here opens anything: the caller acts on the result.

#include <optional>
#include <string>
#include <vector>

#include "editor/markdown.hpp"
#include "editor_theme.hpp"
#include "velto_ui/typography.hpp"

namespace harmel::editor {

inline constexpr const char* GUIDE_ID = "listening-guide-panel";
inline constexpr const char* GUIDE_CONTENT_ID = "listening-guide-content";
inline constexpr float GUIDE_MAX_CONTENT_HEIGHT = 320.0f;

// Draws the blocks at the cursor, wrapped to the space left in the current window. Returns the target
// of a link clicked in this frame.
std::optional<std::string> draw_markdown(const std::vector<markdown::Block>& blocks,
                                         const editor_theme::Palette& palette,
                                         const velto_ui::typography::Fonts& fonts);

// Width of the dialog for a window whose content is `content_width` points wide.
float guide_width(float content_width);

struct GuideResult {
    bool close = false;
    bool browse = false;                  // "Browse guided scales" was pressed (the dialog closes too)
    std::optional<std::string> open_link; // a link was clicked
};

// The body of the guide dialog inside the open modal: title, close button, the browse button of the
// listening guide, and the text in its scroll area.
GuideResult draw_guide(bool listening_guide, const std::vector<markdown::Block>& blocks,
                       const editor_theme::Palette& palette, const velto_ui::typography::Fonts& fonts);

} // namespace harmel::editor
