#pragma once
// Control side of the MTS-ESP library double (libmts_double.so and its variants).
//
// The double exports the fifteen MTS_* master functions that the plug-in loads with dlopen, records every
// call in order, keeps what was published, and lets a test set what the library reports. Tests select it
// with HARMEL_MTS_LIBRARY=<path of the .so>; CMake passes the paths as MTS_DOUBLE_PATH (everything),
// MTS_DOUBLE_MINIMAL_PATH (no optional function: no MTS_HasIPC, MTS_Reinitialize, MTS_SetPeriodRatio,
// MTS_FilterNote, MTS_SetMapSize, MTS_SetMapStartKey, MTS_SetRefKey), MTS_DOUBLE_INCOMPLETE_PATH (no
// MTS_GetNumClients, a required function) and MTS_DOUBLE_MASTER_PATH (a helper program that registers as
// master from another process).
//
// Master presence ("is a master registered?") lives in POSIX shared memory when the environment variable
// MTS_DOUBLE_SHM names a segment (for example "/harmel-mtsd-<pid>"): then every process using the double
// with the same name sees the same master, which is how another host process holding the master is
// simulated. Without the variable the state is private to the process and MTS_HasIPC reports false.
//
// Call log entries (exact texts):
//   MTS_RegisterMaster(null)        MTS_DeregisterMaster()     MTS_HasMaster()       MTS_HasIPC()
//   MTS_Reinitialize()              MTS_SetNoteTunings(<f0>,<f69>,<f127>)        (%.17g each)
//   MTS_SetScaleName(<text>)        MTS_SetPeriodRatio(<%.17g>)  MTS_ClearNoteFilter()
//   MTS_FilterNote(<0|1>,<note>,<channel>)
//   MTS_SetMultiChannel(<0|1>,<channel>)  MTS_SetMapSize(<n>)  MTS_SetMapStartKey(<n>)  MTS_SetRefKey(<n>)
//   MTS_GetNumClients()
//
// Helper program: `mts_double_master hold` registers, prints "registered" and a newline, and deregisters
// when its standard input reaches end of file; `mts_double_master stale` registers, prints the same line
// and exits without deregistering (a crashed master). Both use MTS_DOUBLE_SHM from their environment.

#include <cstddef>

extern "C" {
// Forgets the call log and what was published, sets the client count to 0 and MTS_HasIPC back to automatic,
// (re)attaches the shared segment named by MTS_DOUBLE_SHM (or the private state) and clears its master.
void mtsdouble_reset(void);
// Unmaps the shared segment and removes its name (call at the end of a test that used MTS_DOUBLE_SHM).
void mtsdouble_unlink_shared(void);
std::size_t mtsdouble_call_count(void);
// Copies call `index` (NUL-terminated, cut to `size`); returns the entry's full length, 0 past the end.
std::size_t mtsdouble_call_at(std::size_t index, char* buffer, std::size_t size);
// Number of calls of one function, given by its name ("MTS_SetNoteTunings").
std::size_t mtsdouble_count(const char* function);
// Copies the last 128 published frequencies; returns 0 when none was ever published.
int mtsdouble_frequencies(double* out128);
// Copies the note filter as a client reads it for channel -1: true where the note is filtered.
void mtsdouble_filtered(bool* out128);
// Copies the last published scale name; returns its full length.
std::size_t mtsdouble_scale_name(char* buffer, std::size_t size);
// The last published period ratio, NaN when none was.
double mtsdouble_period_ratio(void);
// What MTS_GetNumClients returns from now on (negative values are returned unchanged).
void mtsdouble_set_clients(int count);
// What MTS_HasIPC returns: -1 automatic (true exactly when a shared segment is attached), 0 false, 1 true.
void mtsdouble_set_has_ipc(int value);
// The process id of the registered master (as seen through the shared state), 0 when none.
int mtsdouble_master_pid(void);
// Marks a master as registered by process `pid` (0 removes it) without any MTS_* call being logged.
void mtsdouble_set_master_pid(int pid);
}

#ifdef __cplusplus
#include <dlfcn.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace mts_double {

// Opens one build of the double by path (sharing the instance that the plug-in opens with dlopen) and
// reads or drives it through the functions above. Keeps the library loaded while it lives.
class Control {
public:
    explicit Control(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(std::string("cannot open MTS double: ") + dlerror());
        bind(reset_, "mtsdouble_reset");
        bind(unlink_, "mtsdouble_unlink_shared");
        bind(call_count_, "mtsdouble_call_count");
        bind(call_at_, "mtsdouble_call_at");
        bind(count_, "mtsdouble_count");
        bind(frequencies_, "mtsdouble_frequencies");
        bind(scale_name_, "mtsdouble_scale_name");
        bind(filtered_, "mtsdouble_filtered");
        bind(period_ratio_, "mtsdouble_period_ratio");
        bind(set_clients_, "mtsdouble_set_clients");
        bind(set_has_ipc_, "mtsdouble_set_has_ipc");
        bind(master_pid_, "mtsdouble_master_pid");
        bind(set_master_pid_, "mtsdouble_set_master_pid");
    }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control() { dlclose(handle_); }

    void reset() const { reset_(); }
    void unlink_shared() const { unlink_(); }
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        const std::size_t n = call_count_();
        for (std::size_t i = 0; i < n; ++i) {
            std::string text(call_at_(i, nullptr, 0), '\0');
            call_at_(i, text.data(), text.size() + 1);
            out.push_back(std::move(text));
        }
        return out;
    }
    std::size_t call_count() const { return call_count_(); }
    std::size_t count(const char* function) const { return count_(function); }
    bool published() const {
        std::array<double, 128> ignored{};
        return frequencies_(ignored.data()) != 0;
    }
    std::array<double, 128> frequencies() const {
        std::array<double, 128> out{};
        frequencies_(out.data());
        return out;
    }
    std::array<bool, 128> filtered() const {
        std::array<bool, 128> out{};
        filtered_(out.data());
        return out;
    }
    std::string scale_name() const {
        std::string text(scale_name_(nullptr, 0), '\0');
        scale_name_(text.data(), text.size() + 1);
        return text;
    }
    double period_ratio() const { return period_ratio_(); }
    void set_clients(int count) const { set_clients_(count); }
    void set_has_ipc(int value) const { set_has_ipc_(value); }
    int master_pid() const { return master_pid_(); }
    void set_master_pid(int pid) const { set_master_pid_(pid); }

private:
    template <typename Fn>
    void bind(Fn& slot, const char* name) {
        slot = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (slot == nullptr) throw std::runtime_error(std::string("MTS double lacks ") + name);
    }

    void* handle_;
    void (*reset_)() = nullptr;
    void (*unlink_)() = nullptr;
    std::size_t (*call_count_)() = nullptr;
    std::size_t (*call_at_)(std::size_t, char*, std::size_t) = nullptr;
    std::size_t (*count_)(const char*) = nullptr;
    int (*frequencies_)(double*) = nullptr;
    std::size_t (*scale_name_)(char*, std::size_t) = nullptr;
    void (*filtered_)(bool*) = nullptr;
    double (*period_ratio_)() = nullptr;
    void (*set_clients_)(int) = nullptr;
    void (*set_has_ipc_)(int) = nullptr;
    int (*master_pid_)() = nullptr;
    void (*set_master_pid_)(int) = nullptr;
};

} // namespace mts_double
#endif
