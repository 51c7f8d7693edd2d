#pragma once
// The shared runtime: the one object that the audio thread, the host's threads, the editor and the
// runtime thread ("harmel-mts") have in common. Owns the session (project + engine) behind the session
// lock, the lock-free parameter mailbox, the editor's edit requests, the edit history, the audition slot
// and the MTS-ESP status.
//
// Lock order: history, then session, then audition. The status lock and mts::OWNERSHIP are taken alone.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "harmel_core/engine.hpp"
#include "harmel_core/history.hpp"
#include "harmel_core/midi_tuning_output.hpp"
#include "harmel_core/mts.hpp"
#include "harmel_core/parameters.hpp"
#include "harmel_core/state.hpp"
#include "harmel_core/tuning.hpp"

namespace harmel_core {

inline constexpr const char* POISONED_LOCK = "poisoned lock: another task failed inside";
inline constexpr std::size_t PARAMETER_COUNT = Parameters::VALUE_COUNT;
using ParameterValues = std::array<double, PARAMETER_COUNT>;

// A mutex that remembers that a thread left it through an exception, so later users can tell that the
// data behind it may be half changed (std::mutex itself cannot).
class PoisonMutex {
public:
    class Guard {
    public:
        explicit Guard(PoisonMutex& owner)
            : lock_(owner.mutex_), owner_(&owner), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept
            : lock_(std::move(other.lock_)), owner_(std::exchange(other.owner_, nullptr)),
              exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
        }

    private:
        std::unique_lock<std::mutex> lock_;
        PoisonMutex* owner_;
        int exceptions_;
    };

    Guard lock() { return Guard(*this); }
    // The lock, or POISONED_LOCK when a thread failed while holding it.
    std::expected<Guard, std::string> lock_checked() {
        Guard guard(*this);
        if (poisoned_.load()) return std::unexpected(std::string(POISONED_LOCK));
        return guard;
    }
    bool poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
};

// Parameter values on their way from the host's parameters to the engine, without a lock.
// Writers of the base values (restore, slot clear, slot move) hold the session lock, so there is at most
// one; readers skip a cycle when they see a write in progress.
class ParameterMailbox {
public:
    ParameterMailbox();

    // Stores a finite value as the latest of `index`; anything else is ignored. Lock- and allocation-free.
    void store_latest(std::size_t index, double value) noexcept;
    // latest-or-base of every value, or nothing while a writer is busy or the sequence moved meanwhile.
    std::optional<Parameters> read() const noexcept;

    // Waits for an even sequence and makes it odd; returns the even value it started from.
    std::uint64_t begin_write() noexcept;
    // Takes every latest value, leaving NaN ("none").
    ParameterValues take_latest() noexcept;
    ParameterValues base() const noexcept;
    // Stores the new base values and makes the sequence even again (`started` + 2).
    void end_write(std::uint64_t started, const ParameterValues& base) noexcept;

    std::uint64_t sequence() const noexcept { return sequence_.load(); }
    double latest(std::size_t index) const noexcept { return latest_[index].load(); }

private:
    std::atomic<std::uint64_t> sequence_{0};
    std::array<std::atomic<double>, PARAMETER_COUNT> base_;
    std::array<std::atomic<double>, PARAMETER_COUNT> latest_;
};

struct Session {
    Project project;
    Engine engine;

    // The project with the engine's parameters, and the engine's table and name when it is holding.
    Project snapshot() const;
};

// What the runtime thread hands to the MTS-ESP master every cycle.
struct Publication {
    std::string name;
    std::array<double, NOTE_COUNT> frequencies{};
    // Per note: false for a key the tuning leaves unmapped. Its entry in `frequencies` is still a finite
    // fallback (a neighbour's pitch), for outputs that cannot leave a key silent.
    NoteMask mapped = velto_tuning::Prepared::all_mapped();
    double period_ratio = 2.0;
    bool enabled = true;
    // The engine table the frequencies were computed from, so a steady tuning skips the exponentials.
    std::optional<LogTable> source_log;
};

struct StatusReport {
    mts::MasterStatus status = mts::MasterStatus::Unavailable;
    std::uint32_t clients = 0;
    bool operator==(const StatusReport&) const = default;
};

class Shared {
public:
    Shared();
    static std::shared_ptr<Shared> create();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // --- Parameter values ---------------------------------------------------------------------------
    // Any thread, including the audio thread: one atomic store, no lock, no allocation.
    void set_parameter_value(std::size_t index, double value) noexcept { mailbox_.store_latest(index, value); }
    const ParameterMailbox& mailbox() const { return mailbox_; }

    // Editor: a value it wants the host to set (value first, then the mask bit).
    void edit_parameter(std::size_t index, double value) noexcept;
    // Takes and clears the pending mask in one step.
    std::uint32_t take_edit_requests() noexcept { return edit_mask_.exchange(0); }
    std::uint32_t pending_edit_requests() const noexcept { return edit_mask_.load(); }
    double edit_request(std::size_t index) const noexcept { return edit_values_[index].load(); }

    // --- Reading the project ------------------------------------------------------------------------
    Project snapshot();
    ValidatedProject prepared_snapshot();
    std::optional<ValidatedScale> scale(std::size_t index);
    // Runs `f(Session&)` under the session lock (the editor's frame view, the set-position label).
    template <typename F>
    decltype(auto) with_session(F&& f) {
        auto guard = session_mutex_.lock();
        return std::forward<F>(f)(session_);
    }

    // The scale of the active slot (the one a running morph is heading for), from the newest parameters;
    // nothing when that slot is empty.
    std::optional<ValidatedScale> shown_scale();
    // `changed` runs on the runtime thread, with no lock of ours held, after a cycle in which the engine
    // turned to another scale (or to an empty slot). Replaces any earlier watcher; empty to stop.
    void watch_shown_scale(std::function<void()> changed);

    // --- Restoring ----------------------------------------------------------------------------------
    // New engine, mailbox rewritten from the project, edit requests and history cleared.
    std::expected<void, std::string> restore_prepared(const ValidatedProject& validated);

    // --- Audition -----------------------------------------------------------------------------------
    void set_auditioning(bool on) noexcept { auditioning_.store(on); }
    bool auditioning() const noexcept { return auditioning_.load(); }
    void audition_prepared(const ValidatedScale& scale);
    void stop_audition();
    std::optional<ValidatedScale> audition_scale();

    // --- Set operations and edit history -------------------------------------------------------------
    std::expected<std::size_t, std::string> append_prepared(const ValidatedScale& scale);
    std::expected<void, std::string> assign_prepared(std::size_t index, const ValidatedScale& scale);
    std::expected<void, std::string> clear(std::size_t index);
    std::expected<void, std::string> move_slot(std::size_t from, std::size_t to);
    // Takes slot `index` out of the Set: later slots (with their allocation) move up one place, and the
    // set position follows its scale as a move would. Removing the last scale keeps it in slot 0.
    std::expected<void, std::string> remove_slot(std::size_t index);
    std::expected<void, std::string> clear_scale_set();
    void enable_scale_set();
    std::expected<void, std::string> undo_edit(bool redo);
    std::pair<std::optional<std::string>, std::optional<std::string>> history_labels();
    void record_edit(const std::string& label, const ValidatedProject& before);
    // The host-facing set-position parameter, set at once by every Set edit that moves the active scale
    // to another slot (the host itself hears of it later, through the edit requests). Without it a state
    // saved in between would pair the new Set with the old position. Set once, before any Set edit.
    void set_position_follower(std::function<void(std::size_t position)> follower) {
        position_follower_ = std::move(follower);
    }
    // Editor: whether a Set operation changed the project since the last call, clearing the mark. The
    // host only learns of parameter changes by itself; this tells the editor to mark its state dirty.
    bool take_project_edited() noexcept { return project_edited_.exchange(false); }

    // --- Runtime thread -----------------------------------------------------------------------------
    // One publication: morph step, newest parameters, then the audition scale or the engine's table.
    Publication publication(double dt);
    void publication(double dt, Publication& out);
    // One whole runtime cycle after the publication: reset request, master update, reset availability,
    // client count, status. Returns the status stored.
    mts::MasterStatus cycle(mts::Master& master, Publication& publication, double dt);

    // Starts "harmel-mts", which holds its own reference to `shared` and loads the MTS-ESP library once.
    static std::expected<std::thread, std::string> start(std::shared_ptr<Shared> shared);
    void request_stop() noexcept { stop_.store(true); }
    bool stop_requested() const noexcept { return stop_.load(); }

    StatusReport status() const;
    std::optional<StatusReport> try_status() const;
    bool reset_available() const noexcept { return reset_available_.load(); }
    void request_reset() noexcept { reset_requested_.store(true); }

    // --- MIDI tuning output -------------------------------------------------------------------------
    // The runtime thread produces a message after each publication; the audio thread takes it.
    midi_tuning::Output& midi_output() noexcept { return midi_output_; }
    // [main, editor] A changed setting, marked as a project edit so the host saves it.
    void set_midi_output_setting(const midi_tuning::Setting& setting) noexcept;

    // --- Error slot ---------------------------------------------------------------------------------
    void set_error(std::string text);
    std::optional<std::string> error() const;

private:
    // Restore under an already held history lock (or none); `clear_history` only for host restores.
    std::expected<void, std::string> restore_engine(const ValidatedProject& validated, Engine engine);
    void request_host_position(std::size_t position) noexcept;
    // Parameters for add and replace: the mailbox's if it has a result, else the engine's.
    Parameters current_parameters() const;
    // After a slot was emptied: when no slot holds a scale any more, puts `removed` (or the built-in
    // scale) into slot 0 of the project and the engine and turns the Set off. True when it did.
    bool keep_one_scale(const std::optional<ValidatedScale>& removed);
    // Folds the latest values into the base under the session lock; returns the started sequence.
    std::pair<std::uint64_t, Parameters> fold_begin();
    void run(mts::Native native);

    mutable std::mutex error_mutex_;
    std::optional<std::string> error_;

    std::mutex audition_mutex_;
    std::optional<ValidatedScale> audition_;

    PoisonMutex session_mutex_;
    Session session_;

    std::array<std::atomic<double>, PARAMETER_COUNT> edit_values_;
    std::atomic<std::uint32_t> edit_mask_{0};
    std::atomic<bool> project_edited_{false};
    std::function<void(std::size_t)> position_follower_;

    // The engine's active scale as the runtime thread last saw it (session lock), and who to tell.
    std::optional<ValidatedScale> shown_;
    bool shown_seen_ = false; // the first cycle always tells: the watcher may have read names before it
    std::atomic<bool> shown_changed_{false};
    std::mutex watcher_mutex_;
    std::function<void()> shown_watcher_;

    std::mutex history_mutex_;
    EditHistory history_;

    ParameterMailbox mailbox_;

    mutable std::mutex status_mutex_;
    StatusReport status_;

    midi_tuning::Output midi_output_;

    std::atomic<bool> auditioning_{false};
    std::atomic<bool> reset_available_{false};
    std::atomic<bool> reset_requested_{false};
    std::atomic<bool> stop_{false};
};

} // namespace harmel_core
