#pragma once
// The header bar (title, brand, theme switch) and the about menu attached to it.

#include <optional>
#include <string>

#include <imgui.h>

#include "velto_ui/layout.hpp"
#include "velto_ui/typography.hpp"

namespace velto_ui::chrome {

inline constexpr float HEADER_HEIGHT = 40.0f;
inline constexpr const char* ABOUT_TOOLTIP = "About and interface scale";
inline constexpr const char* ABOUT_POPUP_ID = "velto-about-menu";

struct HeaderResponse {
    bool open_about = false;
    bool theme_clicked = false;
    layout::Rect rect;
};

// A tooltip for the last item (printf format), wrapped so that it never runs past the window's edge:
// long help texts would otherwise be cut off in a 420-point editor.
void tooltip(const char* format, ...) IM_FMTARGS(1);

// Theme-switch tooltip for the current theme.
const char* theme_tooltip(bool dark);

// Draws the header at the top of `area` (full width, 40 points). Flips `dark` when the switch is
// clicked.
HeaderResponse header(const layout::Rect& area, const char* title, bool& dark,
                      const typography::Fonts& fonts);

struct ProductTexts {
    const char* name;    // "Velto Harmel"
    const char* version; // "0.5.0-beta.3"
    const char* website; // the product's web page
    const char* maker;   // "Velto Audio"
};

struct AboutContext {
    bool mts_library_missing = false; // MTS-ESP status 3
    const std::optional<std::string>* status_message = nullptr;
    ImU32 status_colour = IM_COL32_WHITE;
    ImU32 selection_colour = IM_COL32_WHITE; // link text and the selected scale step
    float content_width = 0;                 // the window's content size, points
    float content_height = 0;
    double max_scale = 2.0; // larger steps do not fit the screen: offered disabled
};

inline constexpr const char* SCALE_TOO_LARGE_TOOLTIP = "Too large for this screen";

struct AboutResult {
    std::optional<float> chosen_scale;
    bool open = false;
    bool open_listening_guide = false;
    bool open_quick_guide = false;
    bool website_clicked = false;
};

// Columns of the scale grid: floor((inner + 3) / (button + 3)), at most 7, at least 1.
unsigned scale_columns(float inner_width, float button_width);
// Width of the about menu for a content width: content - 12, at most 304.
float about_menu_width(float content_width);

inline constexpr const char* MTS_INSTALL_HINT =
    "MTS-ESP needs its shared library. See the installation guide, then restart the host.";

AboutResult about_menu(const HeaderResponse& header, const ProductTexts& product, const AboutContext& context,
                       float current_scale, const typography::Fonts& fonts);

} // namespace velto_ui::chrome
