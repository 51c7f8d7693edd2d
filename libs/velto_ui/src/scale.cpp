#include "velto_ui/scale.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace velto_ui::scale {

double nearest_scale(double value) {
    if (!std::isfinite(value)) return 1.0;
    double best = STEPS.front();
    for (double step : STEPS) {
        // Strictly smaller only: a tie keeps the lower step seen first.
        if (std::abs(step - value) < std::abs(best - value)) best = step;
    }
    return best;
}

float closest_ui_scale(float value) {
    return static_cast<float>(nearest_scale(static_cast<double>(value)));
}

double largest_fitting_scale(float base_width, float base_height, std::optional<ScreenRoom> room) {
    if (!room) return STEPS.back();
    double best = STEPS.front();
    for (double step : STEPS) {
        const double width = std::ceil(static_cast<double>(base_width) * step);
        const double height = std::ceil(static_cast<double>(base_height) * step);
        if (width <= room->width && height <= room->height) best = step;
    }
    return best;
}

namespace {
// ImGui has no per-context user slot of its own that is free for us, and several editors (one per
// plug-in instance) can live in one process, so zoom factors are kept per context here.
std::mutex zoom_mutex;
std::vector<std::pair<const ImGuiContext*, float>> zooms;

void store_zoom(const ImGuiContext& context, float zoom) {
    std::lock_guard lock(zoom_mutex);
    for (auto& [ctx, value] : zooms) {
        if (ctx == &context) {
            value = zoom;
            return;
        }
    }
    zooms.emplace_back(&context, zoom);
}
} // namespace

float request_scale(ImGuiContext& context, float value) {
    float snapped = closest_ui_scale(value);
    store_zoom(context, snapped);
    return snapped;
}

float initialize_scale(ImGuiContext& context, float value) {
    return request_scale(context, value);
}

float zoom_factor(const ImGuiContext& context, float fallback) {
    std::lock_guard lock(zoom_mutex);
    for (const auto& [ctx, value] : zooms) {
        if (ctx == &context) return value;
    }
    return fallback;
}

void forget_context(const ImGuiContext& context) {
    std::lock_guard lock(zoom_mutex);
    std::erase_if(zooms, [&](const auto& entry) { return entry.first == &context; });
}

std::array<char, 8> percent_label(double scale) {
    std::array<char, 8> text{};
    long percent = std::lround(scale * 100.0);
    if (percent < 0) percent = 0;
    if (percent > 9999) percent = 9999;
    std::snprintf(text.data(), text.size(), "%ld%%", percent);
    return text;
}

} // namespace velto_ui::scale
