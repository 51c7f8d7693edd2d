// A plug-in object whose runtime thread cannot start: provoked in a forked child by a process limit of
// zero, so the rest of the test binary keeps its threads.
#include "harmel_plugin.hpp"
#include "mts_double_control.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

enum ChildResult : int { PASSED = 0, SKIPPED = 77, THREAD_RUNNING = 10, WRONG_ERROR = 11, PUBLISHED = 12, PARAMS_BROKEN = 13 };

// Runs in the child only: no gtest assertions, the result is the exit status.
int child_without_threads() {
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) return SKIPPED;
    // The limit does not bind a privileged user: become an unprivileged one when running as root.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return SKIPPED;
    pthread_t probe;
    if (pthread_create(&probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
        pthread_join(probe, nullptr);
        return SKIPPED;
    }
    mts_double::Control mts(MTS_DOUBLE_PATH);
    mts.reset();
    harmel::HarmelPlugin plugin;
    if (plugin.runtime_thread_running()) return THREAD_RUNNING;
    const auto error = plugin.shared()->error();
    if (!error || *error != "Resource temporarily unavailable (os error 11)") return WRONG_ERROR;
    // Parameters still take values; nothing reaches the MTS-ESP library.
    plugin.harmel_params()->transpose.set_plain(3.0);
    if (plugin.harmel_params()->transpose.plain() != 3.0) return PARAMS_BROKEN;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (mts.call_count() != 0) return PUBLISHED;
    return PASSED;
}

} // namespace

TEST(PluginObject, IsCreatedWithoutPublishingWhenTheRuntimeThreadCannotStart) {
    ASSERT_TRUE(test_host::environment_ready);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(child_without_threads());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended abnormally: " << status;
    if (WEXITSTATUS(status) == SKIPPED) GTEST_SKIP() << "thread creation cannot be refused in this environment";
    EXPECT_EQ(WEXITSTATUS(status), PASSED);
}
