#pragma once
// The wrapper's persisted editor state: the logical window size and the interface scale.

#include <cstdint>

namespace velto_plugin {

struct EditorState {
    float width = 0.0f;  // logical points
    float height = 0.0f; // logical points
    float scale = 1.0f;  // interface scale (zoom factor), one of the seven steps
    std::uint32_t physical_width() const;
    std::uint32_t physical_height() const;
};

// Snaps to the nearest interface-scale step (0.5 … 2.0 in quarters); a non-finite value gives 1.0.
float closest_ui_scale(float scale);

// Builds the state from a logical size and an interface scale (snapped).
EditorState editor_state(float width, float height, float scale);

} // namespace velto_plugin
