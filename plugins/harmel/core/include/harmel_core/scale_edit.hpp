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

#include "harmel_core/note_text.hpp"
#include "harmel_core/tuning.hpp"

namespace harmel_core {

inline constexpr std::size_t MAX_NOTES = 4096;
inline constexpr double MAX_PERIOD_CENTS = 96000.0;

// Where a note of a draft comes from and how it is written. The text stands for the note only while
// its cents equal the note's value: a note changed any other way is written in cents.
struct NoteSource {
    NoteText text;
    std::int32_t origin = -1; // the base scale's degree (0-based) this note stands in for; -1 for a new note

    bool operator==(const NoteSource&) const = default;
};

// A snapshot for the editor's undo history. Note values compare with `==`, so NaN equals nothing.
struct DraftState {
    std::string name;
    std::vector<double> notes;
    std::int32_t root_note = 60;
    std::int32_t reference_note = 69;
    bool mapping_reset = false;
    std::vector<NoteSource> sources{};
    bool name_typed = false;

    bool operator==(const DraftState&) const = default;
};

struct Draft {
    ValidatedScale base;
    Preset base_preset;
    Prepared base_prepared;
    std::string name;
    std::vector<double> notes;       // cents of degrees 1..n; the last is the period; the root is implied
    std::vector<NoteSource> sources; // one per note, in step with `notes`
    std::vector<NoteSource> base_sources;
    std::int32_t root_note = 60;
    std::int32_t reference_note = 69;
    bool mapping_reset = false;
    // The user typed the name in this draft: an equal division then leaves it alone.
    bool name_typed = false;
    // The last state validated and its result, so that asking again without a change costs nothing.
    std::optional<std::pair<DraftState, std::expected<ValidatedScale, std::string>>> validation_cache;

    static Draft from_validated(const ValidatedScale& scale);

    std::expected<void, std::string> insert_note(std::size_t index);
    std::expected<void, std::string> add_note();
    std::expected<void, std::string> remove_note(std::size_t index);
    std::expected<void, std::string> equal_divisions(std::size_t count, double period_cents);

    // The note's own text while it still stands for the note's value; none for a note to write in cents.
    const NoteText* note_text(std::size_t index) const;
    // Sets a note to what a user typed (its value and its text together).
    void set_note(std::size_t index, NoteText text);
    // Anything differs from the scale the draft was made from.
    bool changed() const;
    // What the Scala format allows but a player may not mean: "Note 5 lies above the period".
    std::optional<std::string> notice() const;

    DraftState state() const;
    void restore_state(const DraftState& snapshot);

    std::expected<ValidatedScale, std::string> validated();
    // The preset the draft stands for (no checks of name, notes or keys).
    Preset build_preset() const;
    // The draft's Scala text: the base text with only the lines of changed notes rewritten.
    std::string scala_text(std::string_view trimmed_name) const;
};

} // namespace harmel_core
