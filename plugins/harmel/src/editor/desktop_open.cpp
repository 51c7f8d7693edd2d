#include "editor/desktop_open.hpp"

#include <cerrno>

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace harmel::editor {

void open_with_desktop(std::string target) {
    std::thread([target = std::move(target)]() mutable {
        pid_t pid = 0;
        char program[] = "xdg-open";
        char* argv[] = {program, target.data(), nullptr};
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace harmel::editor
