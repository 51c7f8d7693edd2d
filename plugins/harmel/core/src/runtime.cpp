/*
 * Shares plugin state between host, editor and a background publishing thread. ParameterMailbox
 * takes host values lock-free in latest_ and keeps base values behind a sequence counter that is
 * odd while a writer holds it. Readers give up on a torn read and try again next cycle. The
 * project and engine sit in session_ behind session_mutex_. The thread from start loads the
 * library, and run then calls cycle every 5 ms. cycle applies pending parameters, builds a
 * Publication (an audition overrides the engine), notifies the shown-scale watcher, updates the
 * master and MIDI output, and stores the status.
 */
#include "harmel_core/runtime.hpp"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

namespace harmel_core {

namespace {

// NaN in latest_ means "nothing new", so read falls back to base_.
constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr auto CYCLE = std::chrono::milliseconds(5);

} // namespace

// --- ParameterMailbox ------------------------------------------------------------------------------

ParameterMailbox::ParameterMailbox() {
    const ParameterValues defaults = Parameters{}.values();
    for (std::size_t i = 0; i < PARAMETER_COUNT; ++i) {
        base_[i].store(defaults[i]);
        latest_[i].store(NO_VALUE);
    }
}

void ParameterMailbox::store_latest(std::size_t index, double value) noexcept {
    // Out-of-range indexes and non-finite values are dropped, so a host value can never be
    // mistaken for the NaN empty marker.
    if (index < PARAMETER_COUNT && std::isfinite(value)) latest_[index].store(value);
}

std::optional<Parameters> ParameterMailbox::read() const noexcept {
    // A seqlock read: an odd count means a writer is active. A count that changes during the loop
    // means the values may be mixed, so nullopt is returned and callers keep their current
    // parameters.
    const std::uint64_t before = sequence_.load();
    if (before % 2 != 0) return std::nullopt;
    ParameterValues values{};
    for (std::size_t i = 0; i < PARAMETER_COUNT; ++i) {
        const double latest = latest_[i].load();
        values[i] = std::isnan(latest) ? base_[i].load() : latest;
    }
    if (sequence_.load() != before) return std::nullopt;
    return Parameters::from_values(values);
}

// Yields until the count is even, then claims it by making it odd: 4 becomes 5 and end_write
// stores 6. The returned value must be passed to end_write.
std::uint64_t ParameterMailbox::begin_write() noexcept {
    for (;;) {
        std::uint64_t current = sequence_.load();
        if (current % 2 == 0 && sequence_.compare_exchange_weak(current, current + 1)) return current;
        std::this_thread::yield();
    }
}

ParameterValues ParameterMailbox::take_latest() noexcept {
    ParameterValues taken{};
    // Exchanging to NaN makes each host value be taken only once.
    for (std::size_t i = 0; i < PARAMETER_COUNT; ++i) taken[i] = latest_[i].exchange(NO_VALUE);
    return taken;
}

ParameterValues ParameterMailbox::base() const noexcept {
    ParameterValues values{};
    for (std::size_t i = 0; i < PARAMETER_COUNT; ++i) values[i] = base_[i].load();
    return values;
}

// Base values are stored before the count becomes even again, so a reader that sees the new count
// also sees the new base.
void ParameterMailbox::end_write(std::uint64_t started, const ParameterValues& base) noexcept {
    for (std::size_t i = 0; i < PARAMETER_COUNT; ++i) base_[i].store(base[i]);
    sequence_.store(started + 2);
}

// --- Session ---------------------------------------------------------------------------------------

Project Session::snapshot() const {
    Project copy = project;
    copy.parameters = engine.parameters;
    // The held fields are cleared when the engine is not holding, so a copied project never
    // carries stale held values.
    if (engine.holding) {
        copy.held_log = std::vector<double>(engine.current_log.begin(), engine.current_log.end());
        copy.held_name = engine.name;
    } else {
        copy.held_log.reset();
        copy.held_name.reset();
    }
    return copy;
}

// --- Shared ----------------------------------------------------------------------------------------

Shared::Shared() {
    session_.project = Project::default_project();
    auto engine = Engine::create(session_.project);
    // The default project is a constant that always validates.
    if (!engine) std::terminate();
    session_.engine = std::move(*engine);
    for (auto& value : edit_values_) value.store(0.0);
}

std::shared_ptr<Shared> Shared::create() { return std::make_shared<Shared>(); }

void Shared::edit_parameter(std::size_t index, double value) noexcept {
    if (index >= PARAMETER_COUNT) return;
    edit_values_[index].store(value);
    // One bit per parameter marks it as edited.
    edit_mask_.fetch_or(1U << index);
}

void Shared::request_host_position(std::size_t position) noexcept {
    // The follower hears the position first; the position is then recorded as an edit of parameter
    // 0.
    if (position_follower_) position_follower_(position);
    edit_parameter(0, static_cast<double>(position));
}

Project Shared::snapshot() {
    auto guard = session_mutex_.lock();
    // Pending host values are applied first, so the snapshot reflects them.
    if (auto parameters = mailbox_.read()) session_.engine.update(*parameters, session_.project, false);
    return session_.snapshot();
}

ValidatedProject Shared::prepared_snapshot() {
    auto guard = session_mutex_.lock();
    if (auto parameters = mailbox_.read()) session_.engine.update(*parameters, session_.project, false);
    return ValidatedProject{session_.snapshot(), session_.engine.slots};
}

std::optional<ValidatedScale> Shared::shown_scale() {
    auto guard = session_mutex_.lock();
    const auto parameters = mailbox_.read();
    // Prefers the mailbox position and falls back to the engine's when the read fails. A position
    // past the slots gives nullopt.
    const std::size_t position = parameters ? parameters->position : session_.engine.parameters.position;
    if (position >= session_.engine.slots.size()) return std::nullopt;
    return session_.engine.slots[position];
}

void Shared::watch_shown_scale(std::function<void()> changed) {
    std::lock_guard lock(watcher_mutex_);
    shown_watcher_ = std::move(changed);
}

std::optional<ValidatedScale> Shared::scale(std::size_t index) {
    auto guard = session_mutex_.lock();
    if (index >= session_.engine.slots.size()) return std::nullopt;
    return session_.engine.slots[index];
}

std::expected<void, std::string> Shared::restore_prepared(const ValidatedProject& validated) {
    Engine engine = Engine::from_validated(validated);
    if (auto restored = restore_engine(validated, std::move(engine)); !restored) return restored;
    // History is cleared only after a successful restore and kept on failure.
    std::lock_guard history(history_mutex_);
    history_.clear();
    return {};
}

std::expected<void, std::string> Shared::restore_engine(const ValidatedProject& validated, Engine engine) {
    // The audition stops before the session lock is taken. The mailbox is then reset under a
    // write: pending host values are discarded and the base becomes the restored project's
    // parameters, so values from before the restore cannot override it.
    stop_audition();
    auto guard = session_mutex_.lock_checked();
    if (!guard) return std::unexpected(guard.error());
    const std::uint64_t started = mailbox_.begin_write();
    mailbox_.take_latest();
    mailbox_.end_write(started, validated.project.parameters.values());
    edit_mask_.store(0);
    session_.project = validated.project;
    session_.engine = std::move(engine);
    return {};
}

void Shared::audition_prepared(const ValidatedScale& scale) {
    // Does nothing while auditioning_ is false.
    if (!auditioning_.load()) return;
    std::lock_guard lock(audition_mutex_);
    audition_ = scale;
}

void Shared::stop_audition() {
    auditioning_.store(false);
    std::lock_guard lock(audition_mutex_);
    audition_.reset();
}

std::optional<ValidatedScale> Shared::audition_scale() {
    std::lock_guard lock(audition_mutex_);
    return audition_;
}

Publication Shared::publication(double dt) {
    Publication out;
    publication(dt, out);
    return out;
}

void Shared::publication(double dt, Publication& out) {
    auto guard = session_mutex_.lock();
    Engine& engine = session_.engine;
    // The morph advances before new parameters are applied.
    engine.advance_morph(dt);
    if (auto parameters = mailbox_.read()) engine.update(*parameters, session_.project, false);
    const auto& active = engine.slots[engine.parameters.position];
    // The shown scale counts as changed on the first call, when it appears or disappears, or when
    // its handle differs. The flag is acted on in cycle after this call has released the session
    // lock.
    if (!shown_seen_ || active.has_value() != shown_.has_value() ||
        (active && !active->same_handle(*shown_))) {
        shown_seen_ = true;
        shown_ = active;
        shown_changed_.store(true);
    }
    out.enabled = engine.parameters.enabled;
    if (auditioning_.load()) {
        std::lock_guard audition(audition_mutex_);
        if (audition_) {
            // For example, reference 442 with transpose +12 gives (442 / 440) × 2 ≈ 2.009.
            const double factor =
                (engine.parameters.reference / 440.0) * std::exp2(static_cast<double>(engine.parameters.transpose) / 12.0);
            const auto& frequencies = audition_->prepared().frequencies;
            for (std::size_t i = 0; i < NOTE_COUNT; ++i) out.frequencies[i] = frequencies[i] * factor;
            out.name = audition_->preset().display_name;
            out.period_ratio = audition_->prepared().period_ratio;
            out.mapped = audition_->prepared().mapped;
            // Clearing the source log makes the next engine publication unequal to it, so
            // frequencies are recomputed once the audition ends.
            out.source_log.reset();
            return;
        }
    }
    // Frequencies are recomputed only when the log changes, each as 2 raised to its log entry.
    if (out.source_log != engine.current_log) {
        for (std::size_t i = 0; i < NOTE_COUNT; ++i) out.frequencies[i] = std::exp2(engine.current_log[i]);
        out.source_log = engine.current_log;
    }
    out.name = engine.name;
    out.period_ratio = engine.period_ratio;
    out.mapped = engine.mapped;
}

mts::MasterStatus Shared::cycle(mts::Master& master, Publication& out, double dt) {
    publication(dt, out);
    if (shown_changed_.exchange(false)) {
        std::lock_guard lock(watcher_mutex_);
        if (shown_watcher_) shown_watcher_();
    }
    // A reset request is consumed by exactly one cycle.
    const bool reset = reset_requested_.exchange(false);
    const mts::MasterStatus status =
        master.update_requested(out.enabled, out.frequencies, out.name, reset, out.period_ratio, out.mapped);
    midi_output_.produce(out.frequencies, out.name, dt);
    reset_available_.store(master.reset_available(status));
    const std::uint32_t clients = master.client_count();
    // The status lock is held only around the store.
    std::lock_guard lock(status_mutex_);
    status_ = StatusReport{status, clients};
    return status;
}

void Shared::run(mts::Native native) {
    mts::Master master(std::move(native));
    Publication out;
    auto previous = std::chrono::steady_clock::now();
    while (!stop_.load()) {
        const auto now = std::chrono::steady_clock::now();
        // Negative intervals count as 0; the first cycle sees an interval near 0.
        const double dt = std::max(0.0, std::chrono::duration<double>(now - previous).count());
        previous = now;
        cycle(master, out, dt);
        std::this_thread::sleep_for(CYCLE);
    }
}

std::expected<std::thread, std::string> Shared::start(std::shared_ptr<Shared> shared) {
    try {
        // The thread holds its own shared_ptr, so Shared outlives the loop, and the reference is
        // released on the thread itself. A thread-creation failure is returned as text with the OS
        // error code.
        return std::thread([shared = std::move(shared)]() mutable {
            pthread_setname_np(pthread_self(), "harmel-mts");
            shared->run(mts::Native::load());
            shared.reset();
        });
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().message() + " (os error " + std::to_string(error.code().value()) + ")");
    }
}

StatusReport Shared::status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
}

std::optional<StatusReport> Shared::try_status() const {
    // Never blocks: returns nullopt while another thread holds the status lock.
    std::unique_lock lock(status_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return status_;
}

void Shared::set_midi_output_setting(const midi_tuning::Setting& setting) noexcept {
    // An unchanged setting leaves the project-edited flag alone.
    if (midi_output_.setting() == setting) return;
    midi_output_.set_setting(setting);
    project_edited_.store(true);
}

void Shared::set_error(std::string text) {
    std::lock_guard lock(error_mutex_);
    error_ = std::move(text);
}

std::optional<std::string> Shared::error() const {
    std::lock_guard lock(error_mutex_);
    return error_;
}

} // namespace harmel_core
