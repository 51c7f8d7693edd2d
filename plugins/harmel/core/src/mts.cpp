/*
 * Loads a tuning library at run time and drives it as the single tuning master for the process.
 * Native holds the dlopen handle and a table of resolved entry points. A Native counts as loaded
 * only when all eight required symbols resolve; the other entry points are optional and are
 * checked before each use. MasterApi groups the call sequences for registering, publishing and
 * note filtering. Master owns a Native plus a registered flag and cached copies of what it last
 * published, so update_requested can be called every cycle and still only resend what changed. The
 * global OWNERSHIP mutex is held around Master's library calls.
 */
#include "harmel_core/mts.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace harmel_core::mts {

// A single process-wide lock, so library calls from different Master instances never interleave.
std::mutex OWNERSHIP;

// An out-of-range enum value falls out of the switch and is shown as "Error".
std::string_view status_name(MasterStatus status) {
    switch (status) {
    case MasterStatus::Disabled: return "Disabled";
    case MasterStatus::Active: return "Active";
    case MasterStatus::Blocked: return "Blocked";
    case MasterStatus::Unavailable: return "Unavailable";
    case MasterStatus::Error: return "Error";
    }
    return "Error";
}

// Only a null (unset) variable selects DEFAULT_LIBRARY_PATH. A set but empty value stays empty,
// and load_from then loads nothing.
std::string library_path(const char* env_value) {
    return env_value != nullptr ? std::string(env_value) : std::string(DEFAULT_LIBRARY_PATH);
}

// Delegates to move assignment, which takes every pointer and the handle and leaves the source
// empty.
Native::Native(Native&& other) noexcept { *this = std::move(other); }

Native& Native::operator=(Native&& other) noexcept {
    // Without this check, close() would unload the handle before it is taken from itself.
    if (this != &other) {
        close();
        register_master = std::exchange(other.register_master, nullptr);
        deregister_master = std::exchange(other.deregister_master, nullptr);
        has_master = std::exchange(other.has_master, nullptr);
        set_note_tunings = std::exchange(other.set_note_tunings, nullptr);
        set_scale_name = std::exchange(other.set_scale_name, nullptr);
        clear_note_filter = std::exchange(other.clear_note_filter, nullptr);
        set_multi_channel = std::exchange(other.set_multi_channel, nullptr);
        get_num_clients = std::exchange(other.get_num_clients, nullptr);
        has_ipc = std::exchange(other.has_ipc, nullptr);
        reinitialize = std::exchange(other.reinitialize, nullptr);
        set_period_ratio = std::exchange(other.set_period_ratio, nullptr);
        set_map_size = std::exchange(other.set_map_size, nullptr);
        set_map_start_key = std::exchange(other.set_map_start_key, nullptr);
        set_ref_key = std::exchange(other.set_ref_key, nullptr);
        filter_note = std::exchange(other.filter_note, nullptr);
        // The handle moves with the pointers, so exactly one object will later dlclose it.
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Native::~Native() { close(); }

// Exchanging the handle to null makes a second close a no-op. Clearing every pointer keeps none of
// them aimed into unmapped code.
void Native::close() noexcept {
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
    register_master = nullptr;
    deregister_master = nullptr;
    has_master = nullptr;
    set_note_tunings = nullptr;
    set_scale_name = nullptr;
    clear_note_filter = nullptr;
    set_multi_channel = nullptr;
    get_num_clients = nullptr;
    has_ipc = nullptr;
    reinitialize = nullptr;
    set_period_ratio = nullptr;
    set_map_size = nullptr;
    set_map_start_key = nullptr;
    set_ref_key = nullptr;
    filter_note = nullptr;
}

// The environment variable is read again on every call.
Native Native::load() { return load_from(library_path(std::getenv(LIBRARY_ENV))); }

namespace {

// A symbol that does not resolve leaves its slot null, and the completeness check below relies on
// that.
template <typename Fn>
void look_up(void* handle, const char* symbol, Fn& slot) {
    // dlsym hands back an object pointer; POSIX guarantees it converts to a function pointer.
    slot = reinterpret_cast<Fn>(dlsym(handle, symbol));
}

} // namespace

Native Native::load_from(const std::string& path) {
    Native native;
    // dlopen("") would hand back the host program itself, which is not the library.
    if (path.empty()) return native;
    // RTLD_NOW makes a library with unresolvable dependencies fail here rather than at a later
    // call. RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return native;
    // The lookup order is the library's documented order; it matters only to a library that logs it.
    look_up(handle, "MTS_RegisterMaster", native.register_master);
    look_up(handle, "MTS_DeregisterMaster", native.deregister_master);
    look_up(handle, "MTS_HasMaster", native.has_master);
    look_up(handle, "MTS_HasIPC", native.has_ipc);
    look_up(handle, "MTS_Reinitialize", native.reinitialize);
    look_up(handle, "MTS_SetNoteTunings", native.set_note_tunings);
    look_up(handle, "MTS_SetScaleName", native.set_scale_name);
    look_up(handle, "MTS_SetPeriodRatio", native.set_period_ratio);
    look_up(handle, "MTS_ClearNoteFilter", native.clear_note_filter);
    look_up(handle, "MTS_FilterNote", native.filter_note);
    look_up(handle, "MTS_SetMultiChannel", native.set_multi_channel);
    look_up(handle, "MTS_SetMapSize", native.set_map_size);
    look_up(handle, "MTS_SetMapStartKey", native.set_map_start_key);
    look_up(handle, "MTS_SetRefKey", native.set_ref_key);
    look_up(handle, "MTS_GetNumClients", native.get_num_clients);
    // Only these eight are required. has_ipc, reinitialize, set_period_ratio, filter_note and the
    // three map setters may stay null, and every use checks them first.
    const bool complete = native.register_master && native.deregister_master && native.has_master &&
                          native.set_note_tunings && native.set_scale_name && native.clear_note_filter &&
                          native.set_multi_channel && native.get_num_clients;
    // Returning a fresh empty Native rather than `native` avoids handing back pointers into a
    // library that has just been closed.
    if (!complete) {
        dlclose(handle);
        return Native{};
    }
    native.handle_ = handle;
    return native;
}

// Registers with a null argument and clears the note filter. It then turns multi-channel off for
// channels 0 to 15 and passes -1 to each map setter the library provides.
void MasterApi::register_master() const {
    native_.register_master(nullptr);
    native_.clear_note_filter();
    for (int channel = 0; channel < 16; ++channel) {
        native_.set_multi_channel(false, static_cast<char>(channel));
    }
    if (native_.set_map_size) native_.set_map_size(-1);
    if (native_.set_map_start_key) native_.set_map_start_key(-1);
    if (native_.set_ref_key) native_.set_ref_key(-1);
}

void MasterApi::publish(std::span<const double, NOTE_COUNT> frequencies, std::string_view name, double period) const {
    // The library takes a C string: an embedded NUL would cut the name short.
    std::string text(name);
    std::ranges::replace(text, '\0', ' ');
    // Tunings go first, then the name, then the period ratio, which is sent only if the library
    // supports it.
    native_.set_note_tunings(frequencies.data());
    native_.set_scale_name(text.c_str());
    if (native_.set_period_ratio) native_.set_period_ratio(period);
}

// Rebuilds the filter from scratch: clear, then filter every note whose mask entry is false. The
// caller must have checked that filter_note is non-null.
void MasterApi::set_filter(const NoteMask& mapped) const {
    native_.clear_note_filter();
    for (std::size_t note = 0; note < NOTE_COUNT; ++note) {
        if (!mapped[note]) native_.filter_note(true, static_cast<char>(note), -1);
    }
}

Master::Master(Native native) : native_(std::move(native)) {}

// Deregisters only if this object had registered. The lock is taken so this cannot overlap another
// Master's calls.
Master::~Master() {
    std::lock_guard lock(OWNERSHIP);
    if (registered_ && native_.loaded()) native_.deregister_master();
    registered_ = false;
}

// Checks run in a fixed order: disabled, library missing, bad frequencies, already registered,
// reset request, another master present. For example, when enabled with a loaded library, valid
// frequencies, no registration and another master present, it returns Blocked without registering.
MasterStatus Master::update_requested(bool enabled, std::span<const double, NOTE_COUNT> frequencies,
                                      std::string_view name, bool reinitialise, double period,
                                      const NoteMask& mapped) {
    std::lock_guard lock(OWNERSHIP);
    if (!enabled) {
        if (registered_ && native_.loaded()) native_.deregister_master();
        registered_ = false;
        cached_name_.reset();
        return MasterStatus::Disabled;
    }
    if (!native_.loaded()) return MasterStatus::Unavailable;
    // One non-finite or non-positive frequency refuses the whole table. Anything published earlier
    // stays in the library.
    const bool valid = std::ranges::all_of(frequencies, [](double f) { return std::isfinite(f) && f > 0.0; });
    if (!valid) return MasterStatus::Error;

    if (registered_) {
        // An empty cached name counts as changed, so a reset cache always forces a republish. A
        // change in the name, the period or any frequency resends all three.
        const bool unchanged = cached_name_.has_value() && *cached_name_ == name && cached_period_ == period &&
                               std::ranges::equal(frequencies, cached_frequencies_);
        if (!unchanged) publish_and_cache(frequencies, name, period);
        filter_on_change(mapped);
        return MasterStatus::Active;
    }

    // A reset is attempted only before registering, and only when both optional entry points
    // exist.
    if (reinitialise && native_.has_ipc && native_.reinitialize) {
        if (native_.has_ipc() && native_.has_master() && native_.has_ipc()) {
            native_.reinitialize();
            cached_name_.reset();
        }
    }
    // Another master holds the library, so registered_ stays false and nothing is sent.
    if (native_.has_master()) return MasterStatus::Blocked;
    MasterApi(native_).register_master();
    registered_ = true;
    cached_name_.reset();
    // register_master has just cleared the library's filter, so the cache is set to match. A mask
    // equal to ALL_MAPPED then sends nothing, and any other mask rebuilds the filter.
    filtered_mask_ = ALL_MAPPED;
    publish_and_cache(frequencies, name, period);
    filter_on_change(mapped);
    return MasterStatus::Active;
}

void Master::publish_and_cache(std::span<const double, NOTE_COUNT> frequencies, std::string_view name, double period) {
    MasterApi(native_).publish(frequencies, name, period);
    // The cache is written after publishing, so the next comparison is against what the library
    // last received.
    cached_name_ = std::string(name);
    std::ranges::copy(frequencies, cached_frequencies_.begin());
    cached_period_ = period;
}

void Master::filter_on_change(const NoteMask& mapped) {
    // Skipped when the library has no filter_note or the mask equals the last one sent.
    if (!native_.filter_note || mapped == filtered_mask_) return;
    MasterApi(native_).set_filter(mapped);
    filtered_mask_ = mapped;
}

bool Master::reset_available(MasterStatus last) const {
    // The cheap checks run before taking the lock. A reset is offered only to an unregistered
    // Master that was Blocked last cycle and while another master is still present.
    if (last != MasterStatus::Blocked || registered_ || !native_.loaded()) return false;
    if (!native_.has_ipc || !native_.reinitialize) return false;
    std::lock_guard lock(OWNERSHIP);
    return native_.has_ipc() && native_.has_master();
}

std::uint32_t Master::client_count() const {
    if (!registered_ || !native_.loaded()) return 0;
    std::lock_guard lock(OWNERSHIP);
    const int count = native_.get_num_clients();
    // A negative count from the library is reported as 0.
    return count < 0 ? 0U : static_cast<std::uint32_t>(count);
}

} // namespace harmel_core::mts
