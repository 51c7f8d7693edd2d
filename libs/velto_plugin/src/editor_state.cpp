/*
 * Snaps a requested interface scale to a fixed set of steps and derives the editor's pixel size
 * from its logical size.
 */
#include "velto_plugin/editor_state.hpp"

#include <array>
#include <cassert>
#include <cmath>

namespace velto_plugin {

float closest_ui_scale(float scale) {
    static constexpr std::array<float, 7> steps{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    // NaN and infinities fall back to 1.0.
    if (!std::isfinite(scale)) return 1.0f;
    float best = steps[0];
    // Ties keep the smaller step because the test is strict: 1.125 gives 1.0, 3.0 gives 2.0.
    for (float s : steps)
        if (std::fabs(s - scale) < std::fabs(best - scale)) best = s;
    return best;
}

EditorState editor_state(float width, float height, float scale) {
    const float zoom_factor = closest_ui_scale(scale);
    assert(zoom_factor > 0.0f && "assertion failed: zoom_factor > 0.0");
    return EditorState{width, height, zoom_factor};
}

// Rounded to the nearest pixel: 333 at 1.5 is 499.5, which becomes 500.
std::uint32_t EditorState::physical_width() const { return static_cast<std::uint32_t>(std::lround(width * scale)); }
std::uint32_t EditorState::physical_height() const { return static_cast<std::uint32_t>(std::lround(height * scale)); }

} // namespace velto_plugin
