/*
 * Turns a validated project into the tuning the engine publishes: a table of base-2 logarithms of
 * Hz per note, with the key mask, period ratio and name of the selected slot. `from_validated`
 * builds the starting state, `update` applies each new parameter record, `advance_morph` moves
 * `current_log` from `start_log` toward `target_log` over the morph time, and `progress` reports
 * how far it got. Reference and transpose act as one offset added in log space, so they shift
 * every note by the same ratio. An empty selected slot makes the engine hold the pitches it
 * already has.
 */
#include "harmel_core/engine.hpp"

#include <algorithm>
#include <cmath>

namespace harmel_core {

// Offset in octaves: reference 440 with transpose 12 gives 0 + 1 = 1.0, one octave up; reference
// 400 with transpose 0 gives log2(400/440), about -0.1375.
double tuning_offset(const Parameters& parameters) {
    return std::log2(parameters.reference / 440.0) + static_cast<double>(parameters.transpose) / 12.0;
}

namespace {

LogTable scale_log(const ValidatedScale& scale, double offset) {
    LogTable table{};
    const auto& frequencies = scale.prepared().frequencies;
    for (std::size_t i = 0; i < NOTE_COUNT; ++i) table[i] = std::log2(frequencies[i]) + offset;
    return table;
}

} // namespace

// A validation failure's text is passed through unchanged.
std::expected<Engine, std::string> Engine::create(const Project& project) {
    auto validated = ValidatedProject::create(project);
    if (!validated) return std::unexpected(validated.error());
    return from_validated(*validated);
}

Engine Engine::from_validated(const ValidatedProject& validated) {
    const Project& project = validated.project;
    Engine engine;
    engine.slots = validated.scales;
    engine.parameters = project.parameters;
    const std::size_t position = engine.parameters.position;
    const auto& selected = engine.slots[position];
    if (selected) {
        engine.current_log = scale_log(*selected, tuning_offset(engine.parameters));
        engine.mapped = selected->prepared().mapped;
        engine.period_ratio = selected->prepared().period_ratio;
        engine.holding = false;
    } else {
        // A retained table is used only when it has exactly NOTE_COUNT entries; otherwise the
        // default 12-tone scale is held at the current offset.
        if (project.held_log && project.held_log->size() == NOTE_COUNT) {
            std::ranges::copy(*project.held_log, engine.current_log.begin());
        } else {
            engine.current_log = scale_log(default_scale(), tuning_offset(engine.parameters));
        }
        engine.period_ratio = 2.0;
        engine.holding = true;
    }
    if (position < project.slots.size() && project.slots[position]) {
        engine.name = project.slots[position]->display_name;
    } else if (project.held_name) {
        engine.name = *project.held_name;
    } else {
        engine.name = "12 EDO";
    }
    // Start and target equal the current table, so no morph is running after construction.
    engine.start_log = engine.current_log;
    engine.target_log = engine.current_log;
    engine.target_mapped = engine.mapped;
    return engine;
}

void Engine::update(const Parameters& next, const Project& project, bool force) {
    // The shift is applied to all three tables, so a running morph keeps its course at the new
    // pitch: transpose 0 to 2 adds 2/12, about 0.1667, to every entry.
    const double shift = tuning_offset(next) - tuning_offset(parameters);
    if (shift != 0.0) {
        for (std::size_t i = 0; i < NOTE_COUNT; ++i) {
            current_log[i] += shift;
            start_log[i] += shift;
            target_log[i] += shift;
        }
    }
    const std::size_t previous = parameters.position;
    parameters = next;
    // Only a changed position, or `force`, restarts the morph below.
    if (!force && next.position == previous) return;

    start_log = current_log;
    morph_elapsed = 0.0;
    const auto& selected = next.position < slots.size() ? slots[next.position] : std::optional<ValidatedScale>{};
    // An empty slot holds: the target equals the current table and the duration is zero, so the
    // pitch stays where it is.
    if (!selected) {
        holding = true;
        target_log = current_log;
        target_mapped = mapped;
        morph_duration = 0.0;
        return;
    }
    holding = false;
    if (next.position < project.slots.size() && project.slots[next.position]) {
        name = project.slots[next.position]->display_name;
    } else {
        name = selected->preset().display_name;
    }
    period_ratio = selected->prepared().period_ratio;
    target_log = scale_log(*selected, tuning_offset(next));
    target_mapped = selected->prepared().mapped;
    // Milliseconds to the seconds `advance_morph` counts in: 250 ms gives 0.25.
    morph_duration = next.morph_ms / 1000.0;
    if (morph_duration == 0.0) {
        current_log = target_log;
        mapped = target_mapped;
    } else {
        // During a morph a key stays mapped only when both the old and the new scale map it; the
        // target mask takes over when the morph ends.
        for (std::size_t i = 0; i < NOTE_COUNT; ++i)
            mapped[i] = mapped[i] && target_mapped[i];
    }
}

void Engine::advance_morph(double dt) {
    if (!(morph_duration > 0.0)) return;
    const double step = dt > 0.0 ? dt : 0.0; // also turns NaN into 0
    morph_elapsed = std::min(morph_elapsed + step, morph_duration);
    // The cap keeps t at most 1. Example: start 8.0, target 9.0, duration 0.5 s and elapsed 0.25 s
    // give t = 0.5 and 8.5, a straight line in log space.
    const double t = morph_elapsed / morph_duration;
    for (std::size_t i = 0; i < NOTE_COUNT; ++i) {
        current_log[i] = (target_log[i] - start_log[i]) * t + start_log[i];
    }
    // Ends exactly on the target table and mask; the zero duration stops further steps and makes
    // `progress` report 1.0.
    if (t >= 1.0) {
        current_log = target_log;
        mapped = target_mapped;
        morph_duration = 0.0;
    }
}

void Engine::move_slot(std::size_t from, std::size_t to) {
    // Out-of-range indices and a move onto itself change nothing.
    if (from >= slots.size() || to >= slots.size() || from == to) return;
    std::size_t& position = parameters.position;
    // Slots between shift down one and the position follows its scale: moving 2 to 5 turns
    // position 4 into 3 and position 2 into 5.
    if (from < to) {
        std::rotate(slots.begin() + static_cast<std::ptrdiff_t>(from),
                    slots.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                    slots.begin() + static_cast<std::ptrdiff_t>(to) + 1);
        if (position == from) {
            position = to;
        } else if (position > from && position <= to) {
            --position;
        }
    } else {
        // Slots between shift up one: moving 5 to 2 turns position 3 into 4. The tables stay as
        // they are, since the active scale is unchanged, only at another index.
        std::rotate(slots.begin() + static_cast<std::ptrdiff_t>(to),
                    slots.begin() + static_cast<std::ptrdiff_t>(from),
                    slots.begin() + static_cast<std::ptrdiff_t>(from) + 1);
        if (position == from) {
            position = to;
        } else if (position >= to && position < from) {
            ++position;
        }
    }
}

// Fraction of the running morph done, 0 to 1; 1.0 when none runs.
double Engine::progress() const { return morph_duration > 0.0 ? morph_elapsed / morph_duration : 1.0; }

} // namespace harmel_core
