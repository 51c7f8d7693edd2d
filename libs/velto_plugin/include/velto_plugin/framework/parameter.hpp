#pragma once
// One host-automatable parameter: identity, linear range, default, unit, the two text conversions
// and a change callback. The value is one atomic, so any thread may read it and the audio thread
// may set it without locking.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velto_plugin::framework {

enum class ParamKind { Integer, Float, Boolean };

struct ParameterSpec {
    std::string id;   // stable identifier, also the key in the state document
    std::string name; // shown by hosts
    ParamKind kind = ParamKind::Float;
    double min = 0.0;
    double max = 1.0;
    double default_value = 0.0;
    std::string unit; // appended directly after the value's text
    // Text of a plain value, without the unit.
    std::function<std::string(double plain)> value_to_text;
    // Plain value for a typed text, or nothing when the text is refused. Clamped afterwards.
    std::function<std::optional<double>(std::string_view text)> text_to_value;
    // Runs on every value set (audio thread included): must neither lock nor allocate.
    std::function<void(double plain)> on_change;
};

class Parameter {
public:
    explicit Parameter(ParameterSpec spec);
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    const std::string& id() const { return spec_.id; }
    const std::string& name() const { return spec_.name; }
    const std::string& unit() const { return spec_.unit; }
    ParamKind kind() const { return spec_.kind; }
    double min() const { return spec_.min; }
    double max() const { return spec_.max; }
    double default_plain() const { return spec_.default_value; }
    double default_normalized() const { return to_normalized(spec_.default_value); }
    // Stable 31-bit hash of the id: the parameter's id towards CLAP and VST3 hosts.
    std::uint32_t hash() const { return hash_; }
    // Discrete steps for hosts (0 = continuous).
    std::int32_t step_count() const;

    double plain() const { return value_.load(std::memory_order_relaxed); }
    double normalized() const { return to_normalized(plain()); }

    // Linear mapping of the range, clamped to 0..1.
    double to_normalized(double plain) const;
    // Inverse mapping; integers are rounded to the nearest step, the boolean is on from 0.5.
    double from_normalized(double normalized) const;
    // Clamps into the range and to the kind's representation (integer, 32-bit float, 0/1).
    double conform(double plain) const;

    // [any thread] Stores the conformed value and runs the change callback.
    void set_plain(double plain);
    void set_normalized(double normalized) { set_plain(from_normalized(normalized)); }

    // The value's text with its unit.
    std::string text_for(double plain) const;
    // The plain value for a typed text (clamped into the range), or nothing when refused.
    std::optional<double> value_for(std::string_view text) const;

private:
    ParameterSpec spec_;
    std::uint32_t hash_;
    std::atomic<double> value_;
};

std::uint32_t parameter_hash(std::string_view id);

} // namespace velto_plugin::framework
