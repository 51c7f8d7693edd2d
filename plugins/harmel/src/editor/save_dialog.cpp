#include "editor/save_dialog.hpp"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "library/library_text.hpp"

extern char** environ;

namespace harmel::editor {

namespace {

constexpr std::size_t MAX_OUTPUT = 65536;

struct Run {
    bool started = false;
    int status = 0;
    std::string output;
};

// Starts the program with an argument vector (no shell ever sees the file name) and collects its
// standard output until it exits.
Run run_program(const std::vector<std::string>& args) {
    Run run;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return run;
    }
    run.started = true;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Past the limit the output is no path anyway; keep reading so the program is never blocked.
        if (run.output.size() < MAX_OUTPUT) run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

bool has_export_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return ext == ".scl" || ext == ".tun";
}

} // namespace

std::expected<std::optional<std::filesystem::path>, std::string> run_save_dialog(const SaveDialogRequest& request) {
    const bool tun = request.format == ExportFormat::Tun;
    const std::string extension = tun ? ".tun" : ".scl";
    const std::string suggested = (request.folder / (request.file_stem + extension)).string();
    const std::string scala_filter = "Scala scale with its .kbm mapping";
    const std::string tun_filter = "AnaMark tuning file";

    // The format the user asked for is listed first, so it is the one the dialog starts with.
    std::vector<std::string> zenity_filters = {"--file-filter=" + scala_filter + " | *.scl *.SCL",
                                               "--file-filter=" + tun_filter + " | *.tun *.TUN"};
    if (tun) std::swap(zenity_filters[0], zenity_filters[1]);
    std::vector<std::string> zenity = {"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                       "--title=Velto Harmel — Export Scale", "--filename=" + suggested};
    zenity.insert(zenity.end(), zenity_filters.begin(), zenity_filters.end());
    Run run = run_program(zenity);
    if (!run.started) {
        const std::string scala_kde = "*.scl *.SCL|" + scala_filter, tun_kde = "*.tun *.TUN|" + tun_filter;
        run = run_program({"kdialog", "--title", "Velto Harmel — Export Scale", "--getsavefilename", suggested,
                           tun ? tun_kde + "\n" + scala_kde : scala_kde + "\n" + tun_kde});
    }
    if (!run.started) return std::unexpected(std::string(SAVE_DIALOG_UNAVAILABLE));
    if (!WIFEXITED(run.status)) return std::unexpected(std::string(SAVE_DIALOG_FAILED));
    if (WEXITSTATUS(run.status) == 1) return std::nullopt;
    if (WEXITSTATUS(run.status) != 0) return std::unexpected(std::string(SAVE_DIALOG_FAILED));
    if (!library::is_valid_utf8(run.output)) return std::unexpected(std::string("stream did not contain valid UTF-8"));

    const std::string_view chosen = library::trim(run.output);
    if (chosen.empty()) return std::nullopt;
    std::filesystem::path path{std::string(chosen)};
    if (!has_export_extension(path)) path += extension;
    return path;
}

} // namespace harmel::editor
