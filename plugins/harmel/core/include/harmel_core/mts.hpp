#pragma once
// The MTS-ESP master: loads the closed libMTS at run time, registers as master and writes the tuning into
// it only when the tuning changed. Runs on the runtime thread ("harmel-mts"); every call into the library
// is made while OWNERSHIP is held, so several plug-in instances in one process never interleave.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace harmel_core::mts {

inline constexpr std::size_t NOTE_COUNT = 128;
inline constexpr const char* DEFAULT_LIBRARY_PATH = "/usr/local/lib/libMTS.so";
inline constexpr const char* LIBRARY_ENV = "HARMEL_MTS_LIBRARY";

// Per MIDI note: true when the tuning gives the key a pitch. Clients are told to leave the others silent.
using NoteMask = std::array<bool, NOTE_COUNT>;
inline constexpr NoteMask ALL_MAPPED = [] {
    NoteMask mask{};
    mask.fill(true);
    return mask;
}();

// Process-wide: held around every call into the library.
extern std::mutex OWNERSHIP;

enum class MasterStatus : std::uint8_t {
    Disabled = 0,
    Active = 1,
    Blocked = 2,
    Unavailable = 3,
    Error = 4,
};

// "Disabled", "Active", "Blocked", "Unavailable" or "Error".
std::string_view status_name(MasterStatus status);

// The library path: the variable's value when it is set (even empty), otherwise the default path.
// `env_value` is what getenv returned (null when unset).
std::string library_path(const char* env_value);

// The loaded library: either every required entry point is present, or none is (unavailable).
class Native {
public:
    using VoidFn = void (*)();
    using BoolFn = bool (*)();
    using RegisterFn = void (*)(void*);
    using TuningsFn = void (*)(const double*);
    using NameFn = void (*)(const char*);
    using RatioFn = void (*)(double);
    using MultiChannelFn = void (*)(bool, char);
    using FilterNoteFn = void (*)(bool, char, signed char);
    using IntArgFn = void (*)(int);
    using CountFn = int (*)();

    // Required.
    RegisterFn register_master = nullptr;
    VoidFn deregister_master = nullptr;
    BoolFn has_master = nullptr;
    TuningsFn set_note_tunings = nullptr;
    NameFn set_scale_name = nullptr;
    VoidFn clear_note_filter = nullptr;
    MultiChannelFn set_multi_channel = nullptr;
    CountFn get_num_clients = nullptr;
    // Optional.
    BoolFn has_ipc = nullptr;
    VoidFn reinitialize = nullptr;
    RatioFn set_period_ratio = nullptr;
    IntArgFn set_map_size = nullptr;
    IntArgFn set_map_start_key = nullptr;
    IntArgFn set_ref_key = nullptr;
    // (filter, MIDI note, channel; -1 = every channel)
    FilterNoteFn filter_note = nullptr;

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    Native(Native&& other) noexcept;
    Native& operator=(Native&& other) noexcept;
    ~Native();

    // Reads HARMEL_MTS_LIBRARY and opens that library (no fallback to the default path).
    static Native load();
    static Native load_from(const std::string& path);

    bool loaded() const { return handle_ != nullptr; }

private:
    void close() noexcept;
    void* handle_ = nullptr;
};

// The master calls on a loaded library. Callers hold OWNERSHIP.
class MasterApi {
public:
    explicit MasterApi(const Native& native) : native_(native) {}
    // `register` is a C++ keyword, hence the longer name.
    void register_master() const;
    void publish(std::span<const double, NOTE_COUNT> frequencies, std::string_view name, double period) const;
    // Clears the note filter, then filters exactly the unmapped notes on every channel. Needs filter_note.
    void set_filter(const NoteMask& mapped) const;

private:
    const Native& native_;
};

class Master {
public:
    explicit Master(Native native);
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;
    // Deregisters (under OWNERSHIP) when registered, then closes the library.
    ~Master();

    // One runtime cycle: registers, publishes on change, deregisters when disabled. `mapped` is the note
    // filter: the library filters every note that is false (when it offers MTS_FilterNote).
    MasterStatus update_requested(bool enabled, std::span<const double, NOTE_COUNT> frequencies,
                                  std::string_view name, bool reinitialise, double period,
                                  const NoteMask& mapped = ALL_MAPPED);

    // Whether the editor may offer a reset after a cycle that gave `last`.
    bool reset_available(MasterStatus last) const;
    // Connected clients while registered (negative counts as 0), otherwise 0.
    std::uint32_t client_count() const;

    bool registered() const { return registered_; }
    const Native& native() const { return native_; }

private:
    void publish_and_cache(std::span<const double, NOTE_COUNT> frequencies, std::string_view name, double period);
    // Writes the filter when it differs from what the library holds.
    void filter_on_change(const NoteMask& mapped);

    Native native_;
    bool registered_ = false;
    std::optional<std::string> cached_name_;
    std::array<double, NOTE_COUNT> cached_frequencies_{};
    double cached_period_ = 0.0;
    // The filter the library holds: registering clears it.
    NoteMask filtered_mask_ = ALL_MAPPED;
};

} // namespace harmel_core::mts
