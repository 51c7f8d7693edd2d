#pragma once
// Scales for the scale panel's tests, built from Scala texts through the real preparation.

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "harmel_core/tuning.hpp"

namespace harmel::test {

// A Scala text with the given degree lines (cents with a point, or ratios).
inline std::string scala_text(const std::string& description, const std::vector<std::string>& degrees) {
    std::string text = "! test.scl\n" + description + "\n " + std::to_string(degrees.size()) + "\n!\n";
    for (const auto& degree : degrees)
        text += " " + degree + "\n";
    return text;
}

// n equal steps of a period given as a ratio text ("2/1", "3/1").
inline std::string equal_text(int n, const std::string& period, double period_cents) {
    std::vector<std::string> degrees;
    char line[48];
    for (int i = 1; i < n; ++i) {
        std::snprintf(line, sizeof line, "%.9f", period_cents * i / n);
        degrees.emplace_back(line);
    }
    degrees.push_back(period);
    return scala_text(std::to_string(n) + " equal steps", degrees);
}

inline harmel_core::ValidatedScale validated(const std::string& name, const std::string& scl,
                                             std::optional<std::string> kbm = std::nullopt) {
    harmel_core::Preset preset;
    preset.display_name = name;
    preset.scl_text = scl;
    preset.kbm_text = std::move(kbm);
    auto scale = harmel_core::ValidatedScale::create(std::move(preset));
    if (!scale) throw std::runtime_error(scale.error());
    return *scale;
}

inline harmel_core::ValidatedScale edo(int n) {
    return validated(std::to_string(n) + " EDO", equal_text(n, "2/1", 1200.0));
}
inline harmel_core::ValidatedScale ed3(int n) {
    return validated(std::to_string(n) + "ED3", equal_text(n, "3/1", 1200.0 * std::log2(3.0)));
}

} // namespace harmel::test
