#pragma once
// Interface-scale steps: the editor zooms in seven fixed steps from 50 % to 200 %.

#include <array>
#include <cstdint>
#include <optional>

struct ImGuiContext;

namespace velto_ui::scale {

inline constexpr std::array<double, 7> STEPS{0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};

// The step nearest to the value; exactly halfway snaps to the lower step, non-finite gives 1.0.
double nearest_scale(double value);
float closest_ui_scale(float value);

// Snaps the scale and makes it the context's zoom factor (read by the window host on its next
// frame, which also repaints). Returns the snapped value.
float request_scale(ImGuiContext& context, float value);
// The same operation, used by the window set-up when the editor opens.
float initialize_scale(ImGuiContext& context, float value);
// The zoom factor last requested for the context, or `fallback` when none was.
float zoom_factor(const ImGuiContext& context, float fallback = 1.0f);
// Drops what is remembered for a context that is being destroyed.
void forget_context(const ImGuiContext& context);

// The room a window may take on the screen, in physical pixels.
struct ScreenRoom {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// The largest step at which a window of the base size (logical points) fits in `room`; the smallest step
// when none does, the largest when nothing is known of the screen.
double largest_fitting_scale(float base_width, float base_height, std::optional<ScreenRoom> room);
// The room on the default X display for a window with its frame: the desktop's work area (without
// panels and docks) less an allowance for the window manager's frame; the whole screen when the desktop
// publishes no work area. Nothing without a display.
std::optional<ScreenRoom> screen_room();

// "125%": a step as a whole percentage.
std::array<char, 8> percent_label(double scale);

} // namespace velto_ui::scale
