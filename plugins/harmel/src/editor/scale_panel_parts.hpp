#pragma once
// The pieces of the scale panel that its two layouts share: which scale is on show, and the columns
// that describe it.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "editor/editor.hpp"
#include "editor_model_shape.hpp"

namespace harmel::editor {

struct ShownScale {
    std::optional<harmel_core::ValidatedScale>
        scale;            // absent: empty slot, or a preview still loading or failed
    std::size_t slot = 0; // the shown slot (the active one for previews)
    bool preview = false; // a library entry, not a slot
};

// What the panel's columns draw with, fixed for one frame.
struct PanelStyle {
    const editor_theme::Palette& palette;
    const velto_ui::typography::Fonts& fonts;
};

// The scale on show for the editor's view target.
ShownScale shown_scale(Editor& editor);

// The playing idea for a scale on show ("" for none).
std::string playing_idea_for(const harmel_core::ValidatedScale& scale);

// The command exporting the scale on show, with the dialog opening in `folder`; nothing when no scale
// is on show (an empty slot, a preview not loaded, a held tuning without its scale).
std::optional<ExportCommand> export_command(const ShownScale& shown, ExportFormat format,
                                            const std::filesystem::path& folder);
// The export icon of `size` points at the layout cursor with its format menu; `idle` when no
// background task runs.
void draw_export_control(Editor& editor, const PanelStyle& style, const ShownScale& shown, float size,
                         bool idle);

// The details column beside the library area: `width` wide, in a scroll area at most `max_height` high.
void draw_details_column(Editor& editor, const PanelStyle& style, const ShownScale& shown, float width,
                         float max_height);
// The scale's description in whole rows of `width`, at most 46 points high; a longer text ends with "…"
// and shows whole in its tooltip.
void draw_description(const PanelStyle& style, const std::string& text, float width);
// The info column beside the large diagram, `width` wide, at the layout cursor.
void draw_info_column(Editor& editor, const PanelStyle& style, const ShownScale& shown, float width);

} // namespace harmel::editor
