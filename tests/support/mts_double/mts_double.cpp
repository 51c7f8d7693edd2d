// A stand-in for the closed MTS-ESP library, written for tests: it exports the master functions the
// plug-in loads, records every call and keeps what was published. See mts_double_control.hpp.

#include "mts_double_control.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

// Gives each exported function C linkage and default visibility, so dlsym finds it under its plain
// name even when the library hides its other symbols.
#define MTSD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What every process using the same segment sees. Lock-free atomics work across processes.
struct SharedState {
    // 0 means no master; otherwise it holds the pid of the process that registered last. A freshly
    // created segment reads as zeros, so it starts with no master.
    std::atomic<int> master_pid;
};
// Checks the rule above at compile time: the build fails on a platform where std::atomic<int>
// would need a lock.
static_assert(std::atomic<int>::is_always_lock_free);

// There is one of these per loaded copy of the library. Every exported function takes mutex before
// touching any field, so calls from several threads are serialised.
struct State {
    std::mutex mutex;
    // The calls in order, in the exact texts listed in the control header. mtsdouble_count matches
    // each entry on the text before its first '('.
    std::vector<std::string> calls;
    std::array<double, 128> frequencies{};
    std::array<bool, 128> filtered{}; // notes filtered on every channel
    // Only MTS_SetNoteTunings sets this. mtsdouble_frequencies returns it so a test can tell
    // all-zero frequencies from "never published".
    bool published = false;
    std::string name;
    double period = std::numeric_limits<double>::quiet_NaN();
    int clients = 0;
    // -1 means automatic, and MTS_HasIPC then answers whether a shared segment is mapped. 0 and 1
    // force false and true.
    int has_ipc = -1;
    // Holds master presence when no segment is mapped, so the pid stays private to this process.
    SharedState local{};
    SharedState* shared = nullptr; // the mapped segment, or null for the private state
    std::string shm_name;
    // False until the first attach. master_state attaches lazily, so MTS_DOUBLE_SHM is read at
    // first use rather than when the library loads.
    bool attached = false;
};

// Function-local static: it is built on the first call, so no other static initialiser in the
// library depends on its order.
State& state() {
    static State instance;
    return instance;
}

// Only unmaps; the segment's name remains, and other processes keep seeing it until
// mtsdouble_unlink_shared removes it.
void detach(State& s) {
    if (s.shared != nullptr) munmap(s.shared, sizeof(SharedState));
    s.shared = nullptr;
}

// Maps the segment named by MTS_DOUBLE_SHM, creating it when needed (a fresh segment reads as zeros).
void attach(State& s) {
    detach(s);
    // Set before any step can fail, so a missing variable or a failed shm_open is not retried on
    // every call. shared then stays null and the private state is used.
    s.attached = true;
    const char* name = std::getenv("MTS_DOUBLE_SHM");
    s.shm_name = name != nullptr ? name : "";
    if (s.shm_name.empty()) return;
    const int fd = shm_open(s.shm_name.c_str(), O_CREAT | O_RDWR, 0600);
    if (fd < 0) return;
    // Truncating an existing segment to the same size leaves its contents alone, so a second
    // process keeps the master pid already stored there.
    if (ftruncate(fd, sizeof(SharedState)) == 0) {
        void* memory = mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory != MAP_FAILED) s.shared = static_cast<SharedState*>(memory);
    }
    // The mapping outlives the descriptor, so the descriptor can be closed at once.
    close(fd);
}

// Callers hold s.mutex. The result is the mapped segment when attaching succeeded, else the
// private local copy.
SharedState& master_state(State& s) {
    if (!s.attached) attach(s);
    return s.shared != nullptr ? *s.shared : s.local;
}

void log(State& s, std::string entry) { s.calls.push_back(std::move(entry)); }

// %.17g prints enough digits for any double to round-trip, so tests can compare log entries
// exactly; 440.0 prints as "440".
std::string number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Writes at most size-1 characters plus a NUL and always returns the full length. A caller can
// pass a null buffer to learn the length, then call again with length+1. "abc" with size 2 writes
// "a" and returns 3.
std::size_t copy_out(const std::string& text, char* buffer, std::size_t size) {
    if (buffer != nullptr && size > 0) {
        const std::size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

} // namespace

MTSD_EXPORT void MTS_RegisterMaster(void* data) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, data == nullptr ? "MTS_RegisterMaster(null)" : "MTS_RegisterMaster(ptr)");
    // Stored through the shared state when one is mapped, so other processes using the same name
    // see this pid as master.
    master_state(s).master_pid.store(static_cast<int>(getpid()));
}

MTSD_EXPORT void MTS_DeregisterMaster() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, "MTS_DeregisterMaster()");
    master_state(s).master_pid.store(0);
}

MTSD_EXPORT bool MTS_HasMaster() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, "MTS_HasMaster()");
    return master_state(s).master_pid.load() != 0;
}

#ifndef MTS_DOUBLE_NO_OPTIONAL
MTSD_EXPORT bool MTS_HasIPC() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, "MTS_HasIPC()");
    // Called only for its side effect: the first call attaches, so s.shared reflects
    // MTS_DOUBLE_SHM before it is tested below.
    master_state(s);
    return s.has_ipc < 0 ? s.shared != nullptr : s.has_ipc != 0;
}

MTSD_EXPORT void MTS_Reinitialize() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, "MTS_Reinitialize()");
    master_state(s).master_pid.store(0);
}
#endif

MTSD_EXPORT void MTS_SetNoteTunings(const double* frequencies) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Reads exactly 128 values; the log records only notes 0, 69 and 127.
    std::copy(frequencies, frequencies + 128, s.frequencies.begin());
    s.published = true;
    log(s, "MTS_SetNoteTunings(" + number(frequencies[0]) + "," + number(frequencies[69]) + "," +
               number(frequencies[127]) + ")");
}

MTSD_EXPORT void MTS_SetScaleName(const char* name) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.name = name;
    log(s, "MTS_SetScaleName(" + s.name + ")");
}

#ifndef MTS_DOUBLE_NO_OPTIONAL
MTSD_EXPORT void MTS_SetPeriodRatio(double ratio) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.period = ratio;
    log(s, "MTS_SetPeriodRatio(" + number(ratio) + ")");
}
#endif

MTSD_EXPORT void MTS_ClearNoteFilter() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.filtered.fill(false);
    log(s, "MTS_ClearNoteFilter()");
}

#ifndef MTS_DOUBLE_NO_OPTIONAL
MTSD_EXPORT void MTS_FilterNote(bool filter, char note, signed char channel) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The cast through unsigned char turns a negative char into 128..255 rather than a negative
    // index. Such keys, and any channel other than -1, are logged but not stored.
    const int key = static_cast<unsigned char>(note);
    if (channel == -1 && key < 128) s.filtered[static_cast<std::size_t>(key)] = filter;
    log(s, std::string("MTS_FilterNote(") + (filter ? "1" : "0") + "," + std::to_string(key) + "," +
               std::to_string(int{channel}) + ")");
}
#endif

MTSD_EXPORT void MTS_SetMultiChannel(bool set, char channel) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Only logged; no state changes.
    log(s, std::string("MTS_SetMultiChannel(") + (set ? "1" : "0") + "," + std::to_string(int{channel}) + ")");
}

#ifndef MTS_DOUBLE_NO_OPTIONAL
MTSD_EXPORT void MTS_SetMapSize(int size) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, "MTS_SetMapSize(" + std::to_string(size) + ")");
}

MTSD_EXPORT void MTS_SetMapStartKey(int key) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, "MTS_SetMapStartKey(" + std::to_string(key) + ")");
}

MTSD_EXPORT void MTS_SetRefKey(int key) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, "MTS_SetRefKey(" + std::to_string(key) + ")");
}
#endif

#ifndef MTS_DOUBLE_NO_GET_NUM_CLIENTS
MTSD_EXPORT int MTS_GetNumClients() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    log(s, "MTS_GetNumClients()");
    return s.clients;
}
#endif

// Control functions.

MTSD_EXPORT void mtsdouble_reset(void) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.calls.clear();
    s.frequencies.fill(0.0);
    s.filtered.fill(false);
    s.published = false;
    s.name.clear();
    s.period = std::numeric_limits<double>::quiet_NaN();
    s.clients = 0;
    s.has_ipc = -1;
    // Re-reads MTS_DOUBLE_SHM, then clears the master; in a shared segment this clears it for
    // other processes too.
    attach(s);
    master_state(s).master_pid.store(0);
}

MTSD_EXPORT void mtsdouble_unlink_shared(void) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    detach(s);
    if (!s.shm_name.empty()) shm_unlink(s.shm_name.c_str());
    s.shm_name.clear();
    // Lets the next call re-read the environment and create a fresh, zeroed segment.
    s.attached = false;
}

MTSD_EXPORT std::size_t mtsdouble_call_count(void) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.calls.size();
}

MTSD_EXPORT std::size_t mtsdouble_call_at(std::size_t index, char* buffer, std::size_t size) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Past the end the empty string is copied, so the return value is 0.
    if (index >= s.calls.size()) return copy_out("", buffer, size);
    return copy_out(s.calls[index], buffer, size);
}

MTSD_EXPORT std::size_t mtsdouble_count(const char* function) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const std::string_view wanted(function);
    return static_cast<std::size_t>(std::count_if(s.calls.begin(), s.calls.end(), [&](const std::string& call) {
        // When an entry has no '(', find returns npos and substr keeps the whole entry.
        return std::string_view(call).substr(0, call.find('(')) == wanted;
    }));
}

MTSD_EXPORT int mtsdouble_frequencies(double* out128) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::copy(s.frequencies.begin(), s.frequencies.end(), out128);
    // Copies the array even when nothing was published, in which case it is all zeros.
    return s.published ? 1 : 0;
}

MTSD_EXPORT void mtsdouble_filtered(bool* out128) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::copy(s.filtered.begin(), s.filtered.end(), out128);
}

MTSD_EXPORT std::size_t mtsdouble_scale_name(char* buffer, std::size_t size) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return copy_out(s.name, buffer, size);
}

MTSD_EXPORT double mtsdouble_period_ratio(void) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.period;
}

MTSD_EXPORT void mtsdouble_set_clients(int count) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.clients = count;
}

MTSD_EXPORT void mtsdouble_set_has_ipc(int value) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.has_ipc = value;
}

MTSD_EXPORT int mtsdouble_master_pid(void) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return master_state(s).master_pid.load();
}

MTSD_EXPORT void mtsdouble_set_master_pid(int pid) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Writes the pid without logging a call, so a test can mimic a master held by another process.
    master_state(s).master_pid.store(pid);
}
