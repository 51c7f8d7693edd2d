#pragma once
// The engine's parameter record: the five host parameters after truncation, clamping and typing.
// `Parameters::from_values` is the only way plain host values become a record, so the engine and the
// project never hold a value outside the ranges below.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace harmel_core {

struct Parameters {
    static constexpr std::size_t VALUE_COUNT = 5; // position, morph time, reference, transpose, enabled

    static constexpr std::size_t MAX_POSITION = 31;
    static constexpr double MAX_MORPH_MS = 10000.0;
    static constexpr double MIN_REFERENCE = 400.0;
    static constexpr double MAX_REFERENCE = 480.0;
    static constexpr std::int32_t MAX_TRANSPOSE = 24;

    std::size_t position = 0;  // slot index 0..31
    double morph_ms = 0.0;     // 0..10000
    double reference = 440.0;  // Hz, 400..480
    std::int32_t transpose = 0; // semitones, -24..24
    bool enabled = true;

    // Values in parameter index order; a non-finite value leaves its field at the default.
    static Parameters from_values(const std::array<double, VALUE_COUNT>& values);

    // The plain values in parameter index order (enabled as 1.0 or 0.0).
    std::array<double, VALUE_COUNT> values() const;

    // `from_values(values())`: what a record becomes when it goes through the host's path.
    Parameters normalised() const;

    // {"position":..,"morph_ms":..,"reference":..,"transpose":..,"enabled":..} in that order.
    nlohmann::ordered_json to_json_value() const;
    std::string to_json() const;

    bool operator==(const Parameters&) const = default;
};

} // namespace harmel_core
