/*
 * Converts Parameters to and from a flat array ordered position, morph time, reference, transpose,
 * enabled, and writes them as ordered JSON. from_values keeps the default for any non-finite slot
 * and truncates or clamps the rest into range. normalised round-trips through values() to apply
 * the same rules to an existing object.
 */
#include "harmel_core/parameters.hpp"

#include <algorithm>
#include <cmath>

namespace harmel_core {

Parameters Parameters::from_values(const std::array<double, VALUE_COUNT>& values) {
    Parameters p;
    if (std::isfinite(values[0])) {
        // Truncates toward zero before clamping, so 3.9 gives position 3 and a negative value
        // gives 0.
        p.position = static_cast<std::size_t>(std::clamp(std::trunc(values[0]), 0.0, double(MAX_POSITION)));
    }
    if (std::isfinite(values[1])) p.morph_ms = std::clamp(values[1], 0.0, MAX_MORPH_MS);
    if (std::isfinite(values[2])) p.reference = std::clamp(values[2], MIN_REFERENCE, MAX_REFERENCE);
    if (std::isfinite(values[3])) {
        // Truncation goes toward zero, so -3.9 becomes -3 before clamping to ±MAX_TRANSPOSE.
        p.transpose = static_cast<std::int32_t>(
            std::clamp(std::trunc(values[3]), -double(MAX_TRANSPOSE), double(MAX_TRANSPOSE)));
    }
    // Truncated first, so 0.7 is off and only 1 or more is on.
    if (std::isfinite(values[4])) p.enabled = std::clamp(std::trunc(values[4]), 0.0, 1.0) != 0.0;
    return p;
}

std::array<double, Parameters::VALUE_COUNT> Parameters::values() const {
    return {static_cast<double>(position), morph_ms, reference, static_cast<double>(transpose), enabled ? 1.0 : 0.0};
}

Parameters Parameters::normalised() const { return from_values(values()); }

nlohmann::ordered_json Parameters::to_json_value() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // Written as uint64 so the JSON number does not depend on the width of size_t.
    object["position"] = static_cast<std::uint64_t>(position);
    object["morph_ms"] = morph_ms;
    object["reference"] = reference;
    object["transpose"] = transpose;
    object["enabled"] = enabled;
    return object;
}

std::string Parameters::to_json() const { return to_json_value().dump(); }

} // namespace harmel_core
