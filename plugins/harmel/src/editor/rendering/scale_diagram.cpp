/*
 * Draws a scale as spokes around a circle, each note's position a fraction of one turn from the
 * top, and works out which spoke the pointer is on and what caption it gets. draw_scale_compared
 * reserves the item, draws the circle, an optional 12-step octave ring, spokes and dots, then
 * circles the hovered note and captions it through diagram_caption. hovered_note and the drawing
 * share direction and nearest_spoke, so the note found for a pointer is the spoke drawn under it.
 */
#include "editor/rendering/scale_diagram.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/number_text.hpp"

namespace harmel::rendering {

using editor::format_number;

namespace {
constexpr double TAU = 6.283185307179586;
constexpr const char* INTERVAL_NAMES[13] = {
    "Unison",         "Minor second",  "Major second",  "Minor third", "Major third",
    "Perfect fourth", "Tritone",       "Perfect fifth", "Minor sixth", "Major sixth",
    "Minor seventh",  "Major seventh", "Octave",
};
// Fewer notes than this get a dot each; dense scales are drawn with spokes only.
constexpr std::size_t DOT_LIMIT = 80;
constexpr float CAPTION_SIZE = 11.0f;

// Position 0 points straight up and positions run clockwise, as screen y points down: 0.25 gives
// (1, 0), to the right, and 0.5 gives (0, 1), at the bottom.
ImVec2 direction(double position) {
    // Single precision is plenty for points on screen and twice as fast for thousands of notes.
    const float angle = static_cast<float>(position * TAU - TAU / 4.0);
    return ImVec2(std::cos(angle), std::sin(angle));
}

// Projects the pointer onto each spoke's ray, clamped between the dead centre and the rim, and
// keeps the spoke whose projected point is nearest, if within HOVER_REACH; a tie keeps the lower
// index. The early return on a small radius also keeps the clamp's low bound at or under its high
// bound.
std::optional<std::size_t> nearest_spoke(std::span<const ImVec2> directions, ImVec2 centre, float radius,
                                         ImVec2 pointer) {
    const float dx = pointer.x - centre.x;
    const float dy = pointer.y - centre.y;
    if (std::sqrt(dx * dx + dy * dy) < HOVER_DEAD_CENTRE || radius < HOVER_DEAD_CENTRE) return std::nullopt;
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < directions.size(); ++i) {
        const ImVec2 d = directions[i];
        const float r = std::clamp(dx * d.x + dy * d.y, HOVER_DEAD_CENTRE, radius);
        const float ex = dx - d.x * r;
        const float ey = dy - d.y * r;
        const float distance = std::sqrt(ex * ex + ey * ey);
        if (distance > HOVER_REACH) continue;
        if (!best || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::vector<ImVec2> directions_of(std::span<const double> positions) {
    std::vector<ImVec2> out;
    out.reserve(positions.size());
    for (double p : positions)
        out.push_back(direction(p));
    return out;
}
ImVec2 along(ImVec2 c, ImVec2 d, float r) {
    return ImVec2(c.x + d.x * r, c.y + d.y * r);
}
} // namespace

// Rounds to the nearest hundred cents: 702 gives 7, and 1250 rounds to 13 and is held at 12; zero,
// negative and NaN cents give 0, as NaN fails the > test.
int interval_index(double cents) {
    const double index = std::round(cents / 100.0);
    if (!(index > 0.0)) return 0;
    return index >= 12.0 ? 12 : static_cast<int>(index);
}

std::string_view interval_name(double cents) {
    return INTERVAL_NAMES[interval_index(cents)];
}

std::optional<std::size_t> hovered_note(std::span<const double> positions, ImVec2 centre, float radius,
                                        ImVec2 pointer) {
    return nearest_spoke(directions_of(positions), centre, radius, pointer);
}

// The ring is a 12-step octave reference, so it needs a 2:1 period, and then shows on diagrams of
// 100 points or more, or while comparing or hovered.
bool ring_shown(double period_ratio, float size, bool compare, bool hovered) {
    return (size >= 100.0f || compare || hovered) && std::abs(period_ratio - 2.0) < 1e-9;
}

std::string diagram_caption(const editor_model::ScaleShape& shape, std::optional<std::size_t> hovered,
                            bool ring) {
    if (!hovered) return ring ? "12 EDO reference\nHover a note to compare" : "";
    const std::size_t note = *hovered;
    // A note outside the positions reads as the root's position rather than indexing past the end.
    const double position = note < shape.positions.size() ? shape.positions[note] : 0.0;
    const std::string number = std::to_string(note + 1);
    if (ring) {
        if (note == 0) return "Root \xC2\xB7 0 cents\nOne turn = one octave";
        // With the ring the period is an octave, so a turn is 1200 cents: position 0.585 gives 702
        // cents, step 7 and a difference of 2.0, shown as 2.0 cents above; under 0.05 counts as a
        // match.
        const double cents = position * 1200.0;
        const int index = interval_index(cents);
        const double difference = cents - 100.0 * index;
        const std::string detail = std::abs(difference) < 0.05
                                       ? "Matches 12 EDO"
                                       : format_number(std::abs(difference), 1) + " cents " +
                                             (difference > 0 ? "above" : "below");
        const auto ratio = shape.ratio_label(note);
        const std::string written = ratio ? std::string(*ratio) + " \xC2\xB7 " : std::string();
        return "Note " + number + " \xC2\xB7 " + written + INTERVAL_NAMES[index] + "\n" + detail;
    }
    if (note == 0) return "Root \xC2\xB7 0 cents\nOne turn = " + format_number(shape.period_ratio, 4) + ":1";
    // Cents scale by the period's size: period 3 and position 0.5 give 0.5 x 1200 x log2 3, about
    // 951.0 cents, and an unwritten ratio of 3 to the 0.5, about 1.7321.
    const double cents = position * 1200.0 * std::log2(shape.period_ratio);
    if (const auto written = shape.ratio_label(note)) {
        return "Note " + number + " \xC2\xB7 " + std::string(*written) + "\n" + format_number(cents, 1) +
               " cents from root";
    }
    const double ratio = std::pow(shape.period_ratio, position);
    return "Note " + number + " \xC2\xB7 " + format_number(cents, 1) + " cents\n\xE2\x89\x88" +
           format_number(ratio, 4) + ":1 from root";
}

void draw_scale_compared(const editor_model::ScaleShape& shape, const editor_theme::Palette& palette,
                         bool compare, float size) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const bool caption = has_caption(size);
    // The dummy covers the caption space too, so the pointer over the caption still counts as
    // hovering the diagram.
    ImGui::Dummy(ImVec2(size, caption ? size + CAPTION_SPACE : size));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 c(origin.x + size * 0.5f, origin.y + size * 0.5f);
    const float radius = diagram_radius(size);

    list.AddCircle(c, radius, palette.border, 0, 1.0f);
    const bool ring = ring_shown(shape.period_ratio, size, compare, hovered);
    if (ring) {
        // The outer ring sits 10 points beyond the rim, and each twelfth of a turn gets a tick
        // crossing it from 7 to 13 points out.
        list.AddCircle(c, radius + 10.0f, palette.border, 0, 0.7f);
        for (int step = 0; step < 12; ++step) {
            const ImVec2 d = direction(step / 12.0);
            list.AddLine(along(c, d, radius + 7.0f), along(c, d, radius + 13.0f), palette.muted, 1.2f);
        }
    }

    const std::vector<ImVec2> directions = directions_of(shape.positions);
    std::optional<std::size_t> note;
    // Searched over the same direction vectors the spokes are drawn from, so the index found is
    // always within positions.
    if (hovered) note = nearest_spoke(directions, c, radius, ImGui::GetIO().MousePos);

    for (std::size_t i = 0; i < directions.size(); ++i) {
        const ImVec2 d = directions[i];
        list.AddLine(along(c, d, 12.0f), along(c, d, radius), i == 0 ? palette.accent : palette.selection,
                     i == 0 ? 1.8f : 1.0f);
    }
    // Only the dots are dropped for dense scales; the spokes above are always drawn, the root
    // thicker and in the accent colour.
    if (shape.positions.size() < DOT_LIMIT) {
        for (std::size_t i = 0; i < shape.positions.size(); ++i) {
            const ImVec2 dot = along(c, directions[i], radius);
            list.AddCircleFilled(dot, i == 0 ? 3.0f : 2.0f, i == 0 ? palette.accent : palette.selection, 12);
        }
    }
    if (note) {
        const double position = shape.positions[*note];
        const ImVec2 dot = along(c, direction(position), radius);
        list.AddCircle(dot, 5.0f, palette.accent, 16, 1.0f);
        if (ring) {
            // Snaps the note to the nearest twelfth of a turn and draws to that point on the ring:
            // 0.585 x 12 = 7.02 gives 7/12.
            const double step = std::round(position * 12.0) / 12.0;
            list.AddLine(dot, along(c, direction(step), radius + 10.0f), palette.accent, 1.5f);
        }
    }
    list.AddCircleFilled(c, 3.0f, palette.muted, 12);

    if (caption) {
        const std::string text = diagram_caption(shape, note, ring);
        if (!text.empty()) {
            ImFont* font = ImGui::GetFont();
            float top = origin.y + size + 2.0f;
            // Each line centred on its own.
            std::string_view rest = text;
            while (!rest.empty()) {
                const auto end = rest.find('\n');
                const std::string_view line = rest.substr(0, end);
                // Measured and drawn from the view's begin and end pointers, so no terminator is
                // needed; an unlimited width and no wrap keep each line whole so it can be centred
                // on the circle's x.
                const ImVec2 extent =
                    font->CalcTextSizeA(CAPTION_SIZE, FLT_MAX, 0.0f, line.data(), line.data() + line.size());
                list.AddText(font, CAPTION_SIZE, ImVec2(c.x - extent.x * 0.5f, top), palette.muted,
                             line.data(), line.data() + line.size());
                // Lines stack at the caption size plus 2 points, starting 2 points below the
                // square.
                top += CAPTION_SIZE + 2.0f;
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 1);
            }
        }
    }
}

} // namespace harmel::rendering
