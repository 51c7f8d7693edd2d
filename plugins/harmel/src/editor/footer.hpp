#pragma once
// The footer row: reference and transpose drag values, the power button and the MTS-ESP status.
// It draws from the frame's values and returns what the user asked for; the editor carries the
// requests out after drawing.

#include <cstdint>
#include <vector>

#include "editor/number_text.hpp"
#include "editor_model.hpp"
#include "editor_theme.hpp"
#include "velto_ui/layout.hpp"
#include "velto_ui/typography.hpp"

namespace harmel::editor {

inline constexpr float FOOTER_HEIGHT = 24.0f;

struct FooterValueItem {
    float x;
    float width;
    std::uint32_t parameter;
    const char* label; // nullptr: the tuning-fork icon
    double min, max;
    float speed;
    NumberStyle style; // decimals and unit: "440.00 Hz"
    const char* tooltip;
};

// The two value items, left to right.
const std::vector<FooterValueItem>& footer_value_items();

struct ParameterRequest {
    enum class Kind { Begin, Edit };
    Kind kind;
    std::uint32_t index;
    double value = 0; // Edit only
    bool operator==(const ParameterRequest&) const = default;
};

struct FooterRequests {
    std::vector<ParameterRequest> parameters;
    bool open_connection_details = false;
};

struct FooterFrame {
    velto_ui::layout::Rect rect;
    const editor_theme::Palette* palette;
    const velto_ui::typography::Fonts* fonts;
    editor_model::FrameParameters parameters;
    editor_model::StatusPair status;
};

FooterRequests draw_footer(const FooterFrame& frame);

// The power button's new value for the current one.
inline double power_toggle_value(bool enabled) { return enabled ? 0.0 : 1.0; }

} // namespace harmel::editor
