#include "editor/desktop_open.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace harmel::editor {

namespace {

// Spawn settings that keep the host's process state out of the opener: its signal mask and ignored
// signals, its open files (audio devices, the X connection) and its terminal output.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

} // namespace

bool open_with_desktop(std::string target) {
    // setsid forks, runs xdg-open in a new session in the child and exits at once in the parent; the
    // opener is then nobody's child of ours. The intermediate is found on PATH, or in /usr/bin.
    char setsid[] = "setsid";
    char fork_flag[] = "--fork";
    char opener[] = "xdg-open";
    char* argv[] = {setsid, fork_flag, opener, target.data(), nullptr};
    const SpawnSettings settings;
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, setsid, settings.actions(), settings.attributes(), argv, environ);
    if (failed == ENOENT) {
        failed =
            posix_spawn(&pid, "/usr/bin/setsid", settings.actions(), settings.attributes(), argv, environ);
    }
    if (failed != 0) return false;
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // ECHILD: the host reaps children itself (SIGCHLD ignored or its own handler); nothing is left.
    if (reaped < 0) return errno == ECHILD;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace harmel::editor
