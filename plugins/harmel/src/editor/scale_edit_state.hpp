#pragma once
// What the editor holds while the scale editor is open: the draft with its own undo history, and the
// panel's page, reference mode and apply target.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "harmel_core/scale_edit.hpp"

namespace harmel::editor {

inline constexpr std::size_t HISTORY_LIMIT = 32;
inline constexpr std::size_t PAGE_SIZE = 24;
// How long the draft must rest before a burst of changes becomes one undo step.
inline constexpr std::chrono::milliseconds SETTLE_TIME{400};

// Undo and redo of draft states. A burst of changes (a drag, typing) settles into one step.
class DraftHistory {
public:
    using Clock = std::chrono::steady_clock;

    // Records a change between two states; `pointer_down` tells whether a pointer button is held.
    void observe(const harmel_core::DraftState& before, const harmel_core::DraftState& after, bool pointer_down,
                 Clock::time_point now = Clock::now());
    // The state to restore when stepping back (forward false) or forward; none at the end of a list.
    std::optional<harmel_core::DraftState> step(const harmel_core::DraftState& current, bool forward);
    // The pending state is part of what undo goes back to.
    bool can_undo() const { return !undo.empty() || pending.has_value(); }
    bool can_redo() const { return !redo.empty(); }
    // Commits the pending state to the undo list.
    void finish_pending();

    std::deque<harmel_core::DraftState> undo;
    std::deque<harmel_core::DraftState> redo;
    std::optional<harmel_core::DraftState> pending;
    std::optional<Clock::time_point> last_change;
};

enum class ReferenceMode : std::uint8_t { Root = 0, Equal = 1 };

// Where the user goes when leaving the scale editor other than by Apply.
enum class LeaveTo : std::uint8_t { Close, Library, Set };

struct ScaleEdit {
    harmel_core::Draft draft;
    DraftHistory history;
    std::optional<std::string> message;
    std::size_t target_slot = 0;
    ReferenceMode reference_mode = ReferenceMode::Root;
    std::size_t page = 0;
    std::size_t division_count = 12;
    bool append = false;
    bool audition_on = false;
    // A way out was chosen while the draft has changes: the panel asks before discarding them.
    std::optional<LeaveTo> leaving{};
    // The text of the note or period field being typed (one at a time).
    std::string typing{};
};

} // namespace harmel::editor
