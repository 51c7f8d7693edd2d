/*
 * Builds the scale panel's texts from a prepared scale. ScaleShape::from_prepared places each note
 * as a fraction of the period in [0, 1), from_scale adds note labels when there is one per note,
 * and summary and period_detail format the result with compact_number. The free functions describe
 * a preset's keyboard mapping, a playing idea and the description to show.
 */
#include "editor_model_shape.hpp"

#include <algorithm>
#include <cmath>

#include "editor/number_text.hpp"

namespace harmel::editor_model {

namespace {
constexpr const char* MIDDLE_DOT = " \xC2\xB7 ";

bool is_octave(double ratio) {
    return std::abs(std::log2(ratio) - 1.0) < 1e-9;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    return text.substr(first, last - first + 1);
}
} // namespace

ScaleShape ScaleShape::from_prepared(const harmel_core::Prepared& prepared) {
    ScaleShape shape;
    shape.period_ratio = prepared.period_ratio;
    const std::size_t n = prepared.degree_count;
    const double period = prepared.degrees.empty() ? 0.0 : prepared.degrees.back();
    // No period to divide by (no degrees, or a last degree of 0): a single note at 0, counted
    // equal only for a one-degree scale.
    if (std::abs(period) <= 1e-9) {
        shape.positions = {0.0};
        shape.equal = n == 1;
        return shape;
    }
    // degree i - 1 gives note i; a record with fewer degrees than notes keeps only the notes it describes.
    const std::size_t count = std::max<std::size_t>(1, std::min(n, prepared.degrees.size()));
    shape.positions.reserve(count);
    shape.positions.push_back(0.0);
    for (std::size_t i = 1; i < count; ++i) {
        const double x = prepared.degrees[i - 1] / period;
        // The fractional part is wrapped into [0, 1), so degrees beyond the period or below the
        // root still land within one period.
        double f = x - std::trunc(x);
        if (f < 0.0) f += 1.0;
        if (f >= 1.0) f = 0.0; // a tiny negative fraction rounds up to exactly 1 when wrapped
        shape.positions.push_back(f);
    }
    // Equal steps need one position per degree, each within 1e-6 of i / n; the 12-note example
    // above passes.
    shape.equal = shape.positions.size() == n;
    for (std::size_t i = 0; shape.equal && i < shape.positions.size(); ++i) {
        if (std::abs(shape.positions[i] - static_cast<double>(i) / static_cast<double>(n)) >= 1e-6)
            shape.equal = false;
    }
    return shape;
}

ScaleShape ScaleShape::from_scale(const harmel_core::ValidatedScale& scale) {
    ScaleShape shape = from_prepared(scale.prepared());
    const auto& labels = scale.note_labels();
    // Labels are kept only when there is one per degree, so labels[i - 1] matches note i and the
    // last label names the period.
    if (labels.size() == scale.prepared().degree_count) shape.labels = labels;
    return shape;
}

std::optional<std::string_view> ScaleShape::ratio_label(std::size_t index) const {
    // Index 0 is the root, which has no label; only labels containing a slash count as ratios.
    if (index == 0 || index > labels.size()) return std::nullopt;
    const std::string_view label = labels[index - 1];
    if (label.find('/') == std::string_view::npos) return std::nullopt;
    return label;
}

std::string ScaleShape::summary() const {
    std::string text = std::to_string(positions.size());
    text += equal ? " equal steps" : " notes";
    text += MIDDLE_DOT;
    const double octaves = std::log2(period_ratio);
    const double k = std::round(octaves);
    // A whole number of octaves, 1 or more, wins: a period ratio of 4 gives log2 = 2 and "2
    // octaves". NaN or infinite logarithms fall through.
    if (std::isfinite(octaves) && std::abs(octaves - k) <= 1e-9 && k >= 1.0) {
        text += std::to_string(static_cast<long long>(k));
        text += k == 1.0 ? " octave" : " octaves";
        return text;
    }
    if (const auto period = ratio_label(labels.size())) {
        text += *period;
        text += " period";
        return text;
    }
    const std::string s = compact_number(4, period_ratio);
    const auto back = editor::parse_number(s);
    // The approximation sign is added when reading the printed number back does not give the ratio
    // within a relative 1e-10.
    if (!back || !(std::abs(*back - period_ratio) <= std::abs(period_ratio) * 1e-10)) text += "\xE2\x89\x88"; // ≈
    text += s;
    text += ":1 period";
    return text;
}

std::string ScaleShape::period_detail() const {
    const auto period = ratio_label(labels.size());
    // Cents are 1200 times the base-2 logarithm, so a ratio of 2 is 1200 cents.
    return "Period " + (period ? std::string(*period) : compact_number(6, period_ratio) + ":1") + MIDDLE_DOT +
           compact_number(3, 1200.0 * std::log2(period_ratio)) + " cents";
}

std::string compact_number(int precision, double value) {
    // Zero never goes scientific; NaN does, and infinities reach that branch through the 1e6
    // bound.
    const bool scientific =
        value != 0.0 && (std::isnan(value) || std::abs(value) < 1e-4 || std::abs(value) >= 1e6);
    if (scientific) {
        if (std::isnan(value)) return "NaN";
        if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
        // "1.2346e+06" becomes "1.2346e6": a sign only when negative, no leading zeros.
        const std::string text = editor::format_scientific(value, precision);
        const auto e = text.find('e');
        const bool negative = text[e + 1] == '-';
        // Skips the sign after the e, then leading zeros, keeping at least the exponent's last
        // digit: a text such as "1.0e-05" becomes "1.0e-5".
        std::size_t digits = e + 2;
        while (digits + 1 < text.size() && text[digits] == '0')
            ++digits;
        return text.substr(0, e + 1) + (negative ? "-" : "") + text.substr(digits);
    }
    std::string text = editor::format_number(value, precision);
    // Only decimals lose their trailing zeros: 1200 with no decimals stays 1200.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

std::string mapping_summary(const harmel_core::Preset& preset, const harmel_core::Prepared& prepared) {
    std::string first;
    if (preset.kbm_text.has_value()) {
        first = "Custom keyboard mapping";
    } else {
        first = is_octave(prepared.period_ratio) ? "Octave" : "Repeat";
        // The key count is the number of scale degrees, e.g. "Octave: +12 keys" for a 12-degree
        // octave scale.
        first += ": +" + std::to_string(prepared.degree_count) + " keys";
    }
    return first + MIDDLE_DOT + "root MIDI " + std::to_string(prepared.root_note);
}

std::string playing_idea(const std::optional<std::string>& factory_hint, const harmel_core::Preset& preset,
                         const harmel_core::Prepared& prepared) {
    // An empty factory hint counts as none; the built-in idea is for seven-note octave scales
    // without their own keyboard mapping.
    if (factory_hint && !factory_hint->empty()) return *factory_hint;
    if (!preset.kbm_text.has_value() && prepared.degree_count == 7 && is_octave(prepared.period_ratio)) {
        return std::string(BUILTIN_PLAYING_IDEA);
    }
    return {};
}

std::string shown_description(const std::optional<std::string>& factory_description,
                              const harmel_core::Preset& preset) {
    const std::string& description = factory_description ? *factory_description : preset.description;
    // A description that only repeats the display name, ignoring surrounding whitespace, is not
    // shown.
    if (trimmed(description) == trimmed(preset.display_name)) return {};
    return description;
}

} // namespace harmel::editor_model
