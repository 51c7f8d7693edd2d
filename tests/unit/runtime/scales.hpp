#pragma once
// Small prepared scales and projects for the runtime tests.

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "harmel_core/state.hpp"
#include "harmel_core/tuning.hpp"

namespace runtime_test {

// An equal division of the octave into `steps` (steps >= 1), named `name`.
inline harmel_core::Preset edo_preset(int steps, const std::string& name) {
    std::string text = "! test\n" + name + "\n " + std::to_string(steps) + "\n";
    for (int i = 1; i <= steps; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, " %.6f\n", 1200.0 * i / steps);
        text += line;
    }
    harmel_core::Preset preset;
    preset.display_name = name;
    preset.scl_text = text;
    return preset;
}

inline harmel_core::ValidatedScale edo(int steps, const std::string& name) {
    auto scale = harmel_core::ValidatedScale::create(edo_preset(steps, name));
    if (!scale) throw std::runtime_error("test scale failed to prepare: " + scale.error());
    return *scale;
}

inline harmel_core::ValidatedScale edo(int steps) { return edo(steps, std::to_string(steps) + " EDO"); }

// `edo(steps)` under a keyboard mapping text (for mappings that leave keys unmapped).
inline harmel_core::ValidatedScale mapped_edo(int steps, const std::string& name, const std::string& kbm) {
    harmel_core::Preset preset = edo_preset(steps, name);
    preset.kbm_text = kbm;
    auto scale = harmel_core::ValidatedScale::create(preset);
    if (!scale) throw std::runtime_error("test scale failed to prepare: " + scale.error());
    return *scale;
}

// A validated project with the given scales in the given slots (others empty).
inline harmel_core::ValidatedProject project_with(std::initializer_list<std::pair<std::size_t, harmel_core::ValidatedScale>> slots,
                                                  std::size_t position = 0, double morph_ms = 0.0) {
    harmel_core::Project project = harmel_core::Project::default_project();
    project.slots[0].reset();
    project.allocated_slots = 0;
    for (const auto& [index, scale] : slots) {
        auto assigned = project.assign_prepared(index, scale);
        if (!assigned) throw std::runtime_error(assigned.error());
    }
    project.parameters.position = position;
    project.parameters.morph_ms = morph_ms;
    auto validated = harmel_core::ValidatedProject::create(project);
    if (!validated) throw std::runtime_error(validated.error());
    return *validated;
}

inline double log_of_edo_note(int steps, int note) { return std::log2(440.0) + (note - 69) / static_cast<double>(steps); }

} // namespace runtime_test
