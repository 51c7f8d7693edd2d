// CPU time of an idle runtime thread ("harmel-mts") registered as master with a steady tuning, measured
// with the thread's own CPU clock over a wall-clock window. Prints the share of one core.
// Usage: runtime_idle_cpu [SECONDS] (default 10). Uses the MTS-ESP double unless HARMEL_MTS_LIBRARY is set.

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "harmel_core/runtime.hpp"

namespace {

double seconds_of(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    const double window = argc > 1 ? std::atof(argv[1]) : 10.0;
    setenv("HARMEL_MTS_LIBRARY", MTS_DOUBLE_PATH, 0);
    auto shared = harmel_core::Shared::create();
    auto thread = harmel_core::Shared::start(shared);
    if (!thread) {
        std::fprintf(stderr, "cannot start: %s\n", thread.error().c_str());
        return 1;
    }
    clockid_t clock{};
    if (pthread_getcpuclockid(thread->native_handle(), &clock) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // past loading and registering
    const double cpu_start = seconds_of(clock);
    const double wall_start = seconds_of(CLOCK_MONOTONIC);
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    const double cpu = seconds_of(clock) - cpu_start;
    const double wall = seconds_of(CLOCK_MONOTONIC) - wall_start;
    const auto status = shared->status();
    shared->request_stop();
    thread->join();
    std::printf("status %s, window %.2f s, thread CPU %.4f s, %.3f%% of one core\n",
                std::string(harmel_core::mts::status_name(status.status)).c_str(), wall, cpu, 100.0 * cpu / wall);
    return 0;
}
