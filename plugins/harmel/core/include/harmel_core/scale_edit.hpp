#pragma once
// Scale drafts: the scale editor's editable copy of a scale (name, degree cents, root and reference
// keys) and its conversion back into a validated scale.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harmel_core/tuning.hpp"

namespace harmel_core {

inline constexpr std::size_t MAX_NOTES = 4096;
inline constexpr double MAX_PERIOD_CENTS = 96000.0;

// A snapshot for the editor's undo history. Note values compare with `==`, so NaN equals nothing.
struct DraftState {
    std::string name;
    std::vector<double> notes;
    std::int32_t root_note = 60;
    std::int32_t reference_note = 69;
    bool mapping_reset = false;
    std::vector<std::int32_t> keys;

    bool operator==(const DraftState&) const = default;
};

struct Draft {
    ValidatedScale base;
    Preset base_preset;
    Prepared base_prepared;
    std::string name;
    std::vector<double> notes; // cents of degrees 1..n; the last is the period; the root is implied
    std::int32_t root_note = 60;
    std::int32_t reference_note = 69;
    bool mapping_reset = false;
    // The mapping's keys for one repetition (the degree each plays, -1 for an unmapped key); empty for a
    // linear mapping, where every key plays the next degree. Starts as `base_prepared.keys`.
    std::vector<std::int32_t> keys;
    // The last state validated and its result, so that asking again without a change costs nothing.
    std::optional<std::pair<DraftState, std::expected<ValidatedScale, std::string>>> validation_cache;

    static Draft from_validated(const ValidatedScale& scale);

    std::expected<void, std::string> insert_note(std::size_t index);
    std::expected<void, std::string> add_note();
    std::expected<void, std::string> remove_note(std::size_t index);
    std::expected<void, std::string> equal_divisions(std::size_t count, double period_cents);

    // Keys in one repetition of the mapping: the mapping's keys, or one per note for a linear mapping.
    std::size_t period_keys() const;
    bool key_mapped(std::size_t key) const;
    // Leaves key `key` (0 = the root key) unmapped, or maps it again: to the degree it had in the base
    // mapping, else to the degree of its own position. A linear mapping becomes one key per note first.
    std::expected<void, std::string> set_key_mapped(std::size_t key, bool mapped);

    DraftState state() const;
    void restore_state(const DraftState& snapshot);

    std::expected<ValidatedScale, std::string> validated();
    // The preset the draft stands for (no checks of name, notes or keys).
    Preset build_preset() const;
};

} // namespace harmel_core
