/*
 * A Parameter holds its spec, a hash of its id and its current plain value. Every setter and every
 * text path passes values through conform, so the stored value stays within min and max and on its
 * kind's grid.
 */
#include "velto_plugin/framework/parameter.hpp"

#include <algorithm>
#include <cmath>

namespace velto_plugin::framework {

std::uint32_t parameter_hash(std::string_view id) {
    // FNV-1a, top bit cleared: VST3 reserves ids with the top bit set for hosts.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : id) {
        h ^= c;
        h *= 16777619u;
    }
    return h & 0x7fffffffu;
}

Parameter::Parameter(ParameterSpec spec)
    : spec_(std::move(spec)), hash_(parameter_hash(spec_.id)), value_(conform(spec_.default_value)) {}

std::int32_t Parameter::step_count() const {
    switch (spec_.kind) {
    // Integers have one step per unit: min 0 and max 12 give 12 steps.
    case ParamKind::Integer: return static_cast<std::int32_t>(spec_.max - spec_.min);
    case ParamKind::Boolean: return 1;
    case ParamKind::Float: return 0;
    }
    return 0;
}

double Parameter::to_normalized(double plain) const {
    if (std::isnan(plain)) return 0.0;
    const double span = spec_.max - spec_.min;
    // A zero or inverted range maps every value to 0.
    if (span <= 0.0) return 0.0;
    return std::clamp((plain - spec_.min) / span, 0.0, 1.0);
}

double Parameter::from_normalized(double normalized) const {
    if (std::isnan(normalized)) normalized = 0.0;
    normalized = std::clamp(normalized, 0.0, 1.0);
    // Booleans split at the midpoint: 0.5 and above is on.
    if (spec_.kind == ParamKind::Boolean) return normalized >= 0.5 ? 1.0 : 0.0;
    return conform(spec_.min + normalized * (spec_.max - spec_.min));
}

double Parameter::conform(double plain) const {
    // NaN becomes the spec's default as given, without clamping.
    if (std::isnan(plain)) return spec_.default_value;
    plain = std::clamp(plain, spec_.min, spec_.max);
    switch (spec_.kind) {
    case ParamKind::Integer: return std::round(plain);
    case ParamKind::Boolean: return plain >= 0.5 ? 1.0 : 0.0;
    // Floats are rounded through float, so a stored 0.1 holds the float nearest 0.1.
    case ParamKind::Float: return static_cast<double>(static_cast<float>(plain));
    }
    return plain;
}

void Parameter::set_plain(double plain) {
    const double v = conform(plain);
    value_.store(v, std::memory_order_relaxed);
    // on_change receives the conformed value, after it is stored, on the caller's thread.
    if (spec_.on_change) spec_.on_change(v);
}

std::string Parameter::text_for(double plain) const {
    // Without a formatter the result is just the unit.
    std::string text = spec_.value_to_text ? spec_.value_to_text(conform(plain)) : std::string{};
    return text + spec_.unit;
}

std::optional<double> Parameter::value_for(std::string_view text) const {
    if (!spec_.text_to_value) return std::nullopt;
    const auto value = spec_.text_to_value(text);
    if (!value) return std::nullopt;
    return conform(*value);
}

} // namespace velto_plugin::framework
