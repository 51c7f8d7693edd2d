#pragma once
// The circle diagram of a scale: one spoke per note around a circle that stands for one period, with
// an optional 12-EDO ring for comparison and a caption that names the hovered note.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "editor_model_shape.hpp"
#include "editor_theme.hpp"

namespace harmel::rendering {

// Pointer closer than this to the centre hovers no note; projections are clamped to start here.
inline constexpr float HOVER_DEAD_CENTRE = 20.0f;
// Largest distance from a spoke that still hovers its note.
inline constexpr float HOVER_REACH = 9.0f;
// Height below the square that holds the caption of a large diagram.
inline constexpr float CAPTION_SPACE = 30.0f;

// Radius of the circle of a diagram of `size` points.
inline float diagram_radius(float size) {
    return size * 54.0f / 138.0f;
}
// Whether the diagram reserves space for (and draws) its caption.
inline bool has_caption(float size) {
    return size >= 100.0f;
}

// Name of the 12-EDO step nearest to `cents` ("Unison" ... "Octave").
std::string_view interval_name(double cents);
// Index of that step: clamp(round(cents / 100), 0, 12).
int interval_index(double cents);

// The note whose spoke the pointer is over, for a circle of `radius` around `centre`. The first note
// within reach wins unless a later one is strictly closer. None near the centre or when the circle is
// too small to leave room beyond the dead centre.
std::optional<std::size_t> hovered_note(std::span<const double> positions, ImVec2 centre, float radius,
                                        ImVec2 pointer);

// Whether the 12-EDO ring shows: only for octave scales, on large diagrams, when comparing or hovered.
bool ring_shown(double period_ratio, float size, bool compare, bool hovered);

// The two-line caption under a large diagram; empty when there is none.
std::string diagram_caption(const editor_model::ScaleShape& shape, std::optional<std::size_t> hovered,
                            bool ring);

// Draws the diagram at the layout cursor: size x size points, plus the caption space from 100 points.
void draw_scale_compared(const editor_model::ScaleShape& shape, const editor_theme::Palette& palette,
                         bool compare, float size);

} // namespace harmel::rendering
