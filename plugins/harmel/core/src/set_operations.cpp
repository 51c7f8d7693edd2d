// The editor's Set operations (add, replace, clear, reorder, collapse) and undo/redo, all methods of
// Shared. Each changes the project and the engine together under the session lock, keeps the mailbox and
// the host's set position in step with the slot layout, and records an undo entry afterwards.

#include <algorithm>
#include <cmath>

#include "harmel_core/runtime.hpp"

namespace harmel_core {

namespace {

constexpr const char* SET_FULL = "All 32 slots have been added. Select a slot to replace its contents.";
constexpr const char* INVALID_MOVE = "Invalid slot move";
constexpr const char* INVALID_SLOT = "Invalid slot";

// Bounds are checked, so a slot list shorter than SLOT_COUNT reads as empty past its end.
bool holds_scale(const Project& project, std::size_t index) {
    return index < project.slots.size() && project.slots[index].has_value();
}

// Gives the lowest slot index holding a scale, or none when every slot is empty.
std::optional<std::size_t> first_filled(const Project& project) {
    for (std::size_t i = 0; i < SLOT_COUNT; ++i) {
        if (holds_scale(project, i)) return i;
    }
    return std::nullopt;
}

} // namespace

// Called with the session lock held, after a slot has been emptied. If any slot still holds a
// scale, it returns false and changes nothing. Otherwise it puts the removed scale, or the default
// scale when none was captured, back into slot 0 of both project and engine, and clears the Set
// flags, so the project keeps one scale. A true result tells the caller to move the position to 0.
bool Shared::keep_one_scale(const std::optional<ValidatedScale>& removed) {
    Project& project = session_.project;
    if (std::ranges::any_of(project.slots, [](const auto& slot) { return slot.has_value(); })) return false;
    const ValidatedScale kept = removed ? *removed : default_scale();
    project.allocated_slots = 0;
    project.scale_set = false;
    project.set_collapsed = false;
    // Index 0 is always valid: this cannot fail.
    (void)project.assign_prepared(0, kept);
    session_.engine.slots[0] = kept;
    return true;
}

Parameters Shared::current_parameters() const {
    // A value read from the mailbox wins over the engine's last applied parameters.
    if (auto parameters = mailbox_.read()) return *parameters;
    return session_.engine.parameters;
}

std::pair<std::uint64_t, Parameters> Shared::fold_begin() {
    // Opens a mailbox write and merges the newest written values over the mailbox base; an entry
    // that is not finite leaves the base value. The returned token must be passed to end_write
    // once the parameters are changed, as clear, move_slot and remove_slot do.
    const std::uint64_t started = mailbox_.begin_write();
    const ParameterValues taken = mailbox_.take_latest();
    ParameterValues values = mailbox_.base();
    for (std::size_t i = 0; i < PARAMETER_COUNT; ++i) {
        if (std::isfinite(taken[i])) values[i] = taken[i];
    }
    return {started, Parameters::from_values(values)};
}

std::expected<std::size_t, std::string> Shared::append_prepared(const ValidatedScale& scale) {
    const ValidatedProject before = prepared_snapshot();
    std::size_t index = SLOT_COUNT;
    {
        auto guard = session_mutex_.lock_checked();
        if (!guard) return std::unexpected(guard.error());
        Project& project = session_.project;
        // Takes the lowest slot that is neither filled nor allocated, so empty gaps kept in the
        // Set by Project::clear are not filled by an add.
        for (std::size_t i = 0; i < SLOT_COUNT; ++i) {
            if (!holds_scale(project, i) && (project.allocated_slots & (1U << i)) == 0) {
                index = i;
                break;
            }
        }
        if (index == SLOT_COUNT) return std::unexpected(std::string(SET_FULL));
        if (auto assigned = project.assign_prepared(index, scale); !assigned) {
            return std::unexpected(assigned.error());
        }
        session_.engine.slots[index] = scale;
        const Parameters parameters = current_parameters();
        session_.engine.update(parameters, project, parameters.position == index);
    }
    // Recorded after the lock is released; record_edit compares the project with the snapshot
    // taken before the change.
    record_edit("Add scale", before);
    return index;
}

std::expected<void, std::string> Shared::assign_prepared(std::size_t index, const ValidatedScale& scale) {
    const ValidatedProject before = prepared_snapshot();
    {
        auto guard = session_mutex_.lock_checked();
        if (!guard) return std::unexpected(guard.error());
        // The project check rejects a bad index before engine.slots is indexed with it.
        if (auto assigned = session_.project.assign_prepared(index, scale); !assigned) {
            return std::unexpected(assigned.error());
        }
        session_.engine.slots[index] = scale;
        const bool selected = session_.engine.parameters.position == index;
        session_.engine.update(current_parameters(), session_.project, selected);
    }
    record_edit("Replace scale", before);
    return {};
}

std::expected<void, std::string> Shared::clear(std::size_t index) {
    const ValidatedProject before = prepared_snapshot();
    {
        auto guard = session_mutex_.lock_checked();
        if (!guard) return std::unexpected(guard.error());
        Project& project = session_.project;
        Engine& engine = session_.engine;
        std::optional<ValidatedScale> removed;
        // Captured before clearing so keep_one_scale can put this scale back if it was the last
        // one.
        if (index < engine.slots.size()) removed = engine.slots[index];
        if (auto cleared = project.clear(index); !cleared) return std::unexpected(cleared.error());

        engine.slots[index].reset();
        const bool collapsed = keep_one_scale(removed);

        auto [started, parameters] = fold_begin();
        // A collapse puts the single scale on slot 0. Otherwise a position on the cleared slot
        // moves to the lowest filled slot, and the host is asked to follow only when the position
        // moved.
        std::size_t position = collapsed ? 0 : parameters.position;
        bool moved = collapsed;
        if (position == index) {
            if (auto first = first_filled(project)) {
                position = *first;
                moved = true;
            }
        }
        parameters.position = position;
        project.parameters = parameters;
        // Passes true when the sounding slot changed or was the cleared one.
        engine.update(parameters, project, moved || position == index);
        mailbox_.end_write(started, parameters.values());
        if (moved) request_host_position(position);
    }
    record_edit("Clear slot", before);
    return {};
}

std::expected<void, std::string> Shared::move_slot(std::size_t from, std::size_t to) {
    const ValidatedProject before = prepared_snapshot();
    {
        auto guard = session_mutex_.lock_checked();
        if (!guard) return std::unexpected(guard.error());
        Project& project = session_.project;
        Engine& engine = session_.engine;
        if (from >= SLOT_COUNT || to >= SLOT_COUNT || !holds_scale(project, from)) {
            return std::unexpected(std::string(INVALID_MOVE));
        }
        // A move onto the same slot returns before fold_begin, so no mailbox write is left open.
        if (from == to) return {};

        auto [started, parameters] = fold_begin();
        // The engine takes the folded parameters while the layout is still the old one.
        engine.update(parameters, project, false);

        auto& slots = project.slots;
        const auto first = static_cast<std::ptrdiff_t>(std::min(from, to));
        const auto last = static_cast<std::ptrdiff_t>(std::max(from, to));
        // Example: slots A B C D moved from 1 to 3 give A C D B; moved from 3 to 1 they give A D B
        // C.
        if (from < to) {
            std::rotate(slots.begin() + first, slots.begin() + first + 1, slots.begin() + last + 1);
        } else {
            std::rotate(slots.begin() + first, slots.begin() + last, slots.begin() + last + 1);
        }
        for (auto i = first; i <= last; ++i) {
            // Each filled slot in the moved span is marked allocated; bits of the span's empty
            // slots stay as they were.
            if (slots[static_cast<std::size_t>(i)]) project.allocated_slots |= 1U << i;
        }
        engine.move_slot(from, to);

        const std::size_t old_position = parameters.position;
        std::size_t position = old_position;
        // Example: for a move from 1 to 3, a position of 1 becomes 3, positions 2 and 3 move down
        // one, and positions outside the span stay.
        if (old_position == from) {
            position = to;
        } else if (from < to && old_position > from && old_position <= to) {
            position = old_position - 1;
        } else if (from > to && old_position >= to && old_position < from) {
            position = old_position + 1;
        }
        parameters.position = position;
        project.parameters = parameters;
        mailbox_.end_write(started, parameters.values());
        if (position != old_position) request_host_position(position);
    }
    record_edit("Reorder scales", before);
    return {};
}

std::expected<void, std::string> Shared::remove_slot(std::size_t index) {
    const ValidatedProject before = prepared_snapshot();
    {
        auto guard = session_mutex_.lock_checked();
        if (!guard) return std::unexpected(guard.error());
        if (index >= SLOT_COUNT) return std::unexpected(std::string(INVALID_SLOT));
        Project& project = session_.project;
        Engine& engine = session_.engine;
        const std::size_t last = SLOT_COUNT - 1;

        auto [started, parameters] = fold_begin();
        engine.update(parameters, project, false);
        const std::optional<ValidatedScale> removed = engine.slots[index];

        // The removed slot travels to the end and is emptied there: every later slot, and the set
        // position on it, moves up one place exactly as a move to the last slot would move them.
        auto& slots = project.slots;
        std::rotate(slots.begin() + static_cast<std::ptrdiff_t>(index),
                    slots.begin() + static_cast<std::ptrdiff_t>(index) + 1, slots.begin() + SLOT_COUNT);
        slots[last].reset();
        // Bits below index stay, bit index is dropped and higher bits shift down one, matching the
        // rotation; the 64-bit shift keeps index + 1 = 32 defined. Example: allocated 0b1011 with
        // index 1 gives 0b1 | 0b100 = 0b101.
        const std::uint32_t below = project.allocated_slots & ((std::uint32_t{1} << index) - 1);
        const std::uint64_t above = (std::uint64_t{project.allocated_slots} >> (index + 1)) << index;
        project.allocated_slots = below | static_cast<std::uint32_t>(above);
        engine.move_slot(index, last);
        engine.slots[last].reset();
        const bool collapsed = keep_one_scale(removed);

        const std::size_t old_position = parameters.position;
        std::size_t position = old_position;
        if (old_position == index || collapsed) {
            // A position on the removed slot goes to the lowest filled slot, or 0 if there is
            // none. A collapse goes to 0. A later position follows its slot up one place.
            position = collapsed ? 0 : first_filled(project).value_or(0);
        } else if (old_position > index) {
            position = old_position - 1;
        }
        parameters.position = position;
        project.parameters = parameters;
        // The scale on the removed slot is gone: whatever now sounds there starts at once.
        engine.update(parameters, project, old_position == index || collapsed);
        mailbox_.end_write(started, parameters.values());
        if (position != old_position) request_host_position(position);
    }
    record_edit("Remove slot", before);
    return {};
}

std::expected<void, std::string> Shared::clear_scale_set() {
    const ValidatedProject before = prepared_snapshot();
    // Works on a snapshot taken outside the session lock; restore_engine installs the result.
    const std::size_t position = before.project.parameters.position;

    std::optional<ValidatedScale> active = before.scales[position];
    // With no scale on the position, the scale whose name matches held_name is kept instead; with
    // neither, slot 0 is left empty.
    if (!active && before.project.held_name) {
        for (const auto& scale : before.scales) {
            if (scale && scale->preset().display_name == *before.project.held_name) {
                active = scale;
                break;
            }
        }
    }

    ValidatedProject collapsed = before;
    for (auto& slot : collapsed.project.slots) slot.reset();
    for (auto& scale : collapsed.scales) scale.reset();
    if (active) {
        collapsed.project.slots[0] = active->preset();
        collapsed.scales[0] = active;
    }
    // Only slot 0 stays in the Set, and the position becomes 0, which the host is then asked to
    // show.
    collapsed.project.allocated_slots = 1;
    collapsed.project.scale_set = false;
    collapsed.project.set_collapsed = false;
    collapsed.project.parameters.position = 0;

    if (auto restored = restore_engine(collapsed, Engine::from_validated(collapsed)); !restored) return restored;
    request_host_position(0);
    record_edit("Clear scale set", before);
    return {};
}

void Shared::enable_scale_set() {
    auto guard = session_mutex_.lock();
    // On an already expanded Set nothing changes and the project is not marked edited; no undo
    // entry is recorded here in either case.
    if (session_.project.scale_set && !session_.project.set_collapsed) return;
    session_.project.scale_set = true;
    session_.project.set_collapsed = false;
    project_edited_.store(true);
}

std::expected<void, std::string> Shared::undo_edit(bool redo) {
    const ValidatedProject current = prepared_snapshot();
    std::lock_guard history(history_mutex_);
    auto& source = redo ? history_.redo : history_.undo;
    if (source.empty()) return {};

    const EditEntry& entry = source.back();
    const std::size_t current_position = current.project.parameters.position;
    // If the position is still where the edit left it, it returns to where it was before the edit;
    // a position changed since is kept. Example: an entry recorded at position 2 whose project had
    // position 0 goes back to 0 while the position is still 2.
    const std::size_t position =
        current_position == entry.position ? entry.project.project.parameters.position : current_position;
    ValidatedProject target = entry.project;
    // Only slots and the Set layout are undone: the other current parameters are carried into the
    // target.
    Parameters parameters = current.project.parameters;
    parameters.position = position;
    target.project.parameters = parameters;

    // A failed restore leaves both stacks untouched, because the entry is popped only afterwards.
    if (auto restored = restore_engine(target, Engine::from_validated(target)); !restored) return restored;

    // The current state goes onto the opposite stack with the position now in use, so undo and
    // redo mirror each other.
    EditEntry moved{entry.label, current, position};
    source.pop_back();
    if (redo) {
        history_.push_undo(std::move(moved));
    } else {
        history_.redo.push_back(std::move(moved));
    }
    request_host_position(position);
    project_edited_.store(true);
    return {};
}

std::pair<std::optional<std::string>, std::optional<std::string>> Shared::history_labels() {
    std::lock_guard history(history_mutex_);
    return history_.labels();
}

void Shared::record_edit(const std::string& label, const ValidatedProject& before) {
    const Project now = snapshot();
    const Project& old = before.project;
    // Only slot contents, allocated slots and the Set flag count; a change of position alone, or
    // an operation that changed nothing, records no entry.
    if (now.slots == old.slots && now.allocated_slots == old.allocated_slots && now.scale_set == old.scale_set) {
        return;
    }
    project_edited_.store(true);
    std::lock_guard history(history_mutex_);
    // The entry stores the position after the edit, which undo_edit compares with the position at
    // undo time.
    history_.record(EditEntry{label, before, now.parameters.position});
}

} // namespace harmel_core
