#pragma once
// The engine: turns the Set's prepared scales and the parameter record into the 128-note table that is
// published. Tables hold log2 of hertz, so a morph moves every note along a straight line in cents and a
// reference or transpose change is one constant added to every note. Lives inside the Session and is
// only touched under the session lock; it never locks, waits or does input and output itself.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "harmel_core/parameters.hpp"
#include "harmel_core/state.hpp"
#include "harmel_core/tuning.hpp"

namespace harmel_core {

inline constexpr std::size_t NOTE_COUNT = 128;
using LogTable = std::array<double, NOTE_COUNT>;
// Per MIDI note: true when the tuning gives the key a pitch (false: clients should leave it silent).
using NoteMask = std::array<bool, NOTE_COUNT>;
using SlotScales = std::array<std::optional<ValidatedScale>, SLOT_COUNT>;

// log2(reference / 440) + transpose / 12: what the parameters add to every note's log2 frequency.
double tuning_offset(const Parameters& parameters);

struct Engine {
    std::string name;
    SlotScales slots;
    Parameters parameters;
    double period_ratio = 2.0;
    LogTable current_log{};
    LogTable start_log{};
    LogTable target_log{};
    // The notes published as mapped now, and once the running morph ends. During a morph a note is
    // unmapped when it is unmapped at either end.
    NoteMask mapped = velto_tuning::Prepared::all_mapped();
    NoteMask target_mapped = velto_tuning::Prepared::all_mapped();
    double morph_elapsed = 0.0;
    double morph_duration = 0.0; // seconds; 0: no morph running
    bool holding = false;

    // Validates the project first; its validation error is returned as is.
    static std::expected<Engine, std::string> create(const Project& project);
    static Engine from_validated(const ValidatedProject& validated);

    // Applies a parameter record; a changed position (or `force`) starts the change to that slot.
    // `project` is the session's project, read for slot names only.
    void update(const Parameters& next, const Project& project, bool force);
    // Advances a running morph by `dt` seconds (negative or non-numeric steps count as 0).
    void advance_morph(double dt);
    // Reorders the slots like the project's and keeps the position on the same scale.
    void move_slot(std::size_t from, std::size_t to);

    // morph_elapsed / morph_duration while morphing, 1 otherwise.
    double progress() const;
};

} // namespace harmel_core
