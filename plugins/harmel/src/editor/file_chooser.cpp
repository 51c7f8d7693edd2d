/*
 * Starts an external file chooser in a process group of its own, reads all of its standard output
 * through a pipe, and turns its exit and output into a chosen path, no choice, or an error text.
 * ChooserControl is shared between the worker running run_child and a thread that may call cancel.
 * started records the pid under the mutex so that cancel can kill the whole group. ended clears
 * the pid once the child has exited but before it is reaped, so a signal never reaches a reused
 * pid. choose_scale_file tries zenity, then kdialog, and checks the output as UTF-8 before
 * trimming it into a path.
 */
#include "editor/file_chooser.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace harmel::editor {

void ChooserControl::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // The whole group: a wrapper script's children hold the output pipe open too. SIGKILL, because the
    // editor waits for the worker and a dialog has nothing to save.
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

bool ChooserControl::cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void ChooserControl::started(pid_t pid) {
    std::lock_guard lock(mutex_);
    pid_ = pid;
    // Covers a cancel that ran between run_child's cancelled() check and the spawn: pid_ was still
    // 0 then, so nothing was killed and the child is ended here instead.
    if (cancelled_) ::kill(-pid_, SIGKILL);
}

void ChooserControl::ended() {
    std::lock_guard lock(mutex_);
    // Cleared before waitpid reaps the child; from then on cancel signals nothing, because the pid
    // may be given to another process.
    pid_ = 0;
}

namespace {
// Closes its descriptor on destruction, so every early return from run_child closes both pipe
// ends.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};
} // namespace

std::optional<ChildExit> run_child(const char* program, const std::vector<std::string>& arguments,
                                   ChooserControl& control) {
    // A cancelled control starts nothing and returns the same nullopt as a failed start, so
    // choose_scale_file then reports the dialog as unavailable.
    if (control.cancelled()) return std::nullopt;
    int ends[2];
    // O_CLOEXEC keeps both ends out of the child except the dup2 copy on its stdout, so the read
    // below sees end of file once the child's group has closed that output.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    Fd read_end{ends[0]};
    Fd write_end{ends[1]};

    // posix_spawnp takes non-const pointers but does not modify the strings; they stay valid while
    // `arguments` lives, and the list must end with nullptr.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, STDOUT_FILENO);
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child the leader of a new group whose id is its pid, which is the group
    // kill(-pid_) addresses.
    posix_spawnattr_setpgroup(&attributes, 0);
    // A host may block or ignore signals in its threads; the chooser starts with the defaults, so that
    // ending it works and a closed pipe ends it.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // A failed spawn, such as a program that is not on PATH, gives nullopt; the Fd guards close
    // the pipe.
    if (spawned != 0) return std::nullopt;
    control.started(pid);
    // The parent's own write end must be closed, or read would never return 0 while the parent
    // itself still holds a writer.
    write_end.reset();

    ChildExit result;
    char buffer[4096];
    // Reads until end of file; EINTR retries, and any other error stops reading and keeps what was
    // already read.
    for (;;) {
        const ssize_t n = ::read(read_end.fd, buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    // Wait without reaping, so the pid cannot be reused while a cancel may still signal it.
    siginfo_t info{};
    // WNOWAIT leaves the exited child unreaped, so its pid stays taken while cancel may still
    // signal it.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    control.ended();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // For a signal, status holds the signal number: a cancel's SIGKILL gives signalled true and
    // status SIGKILL, which choose_scale_file reports as DIALOG_FAILED.
    if (WIFSIGNALED(status)) {
        result.signalled = true;
        result.status = WTERMSIG(status);
    } else {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

std::expected<std::optional<std::filesystem::path>, std::string> choose_scale_file(ChooserControl& control) {
    std::optional<ChildExit> child =
        run_child("zenity",
                  {"--file-selection", "--title=Velto Harmel \xE2\x80\x94 Add Scale",
                   "--file-filter=Scala scales and AnaMark tunings | *.scl *.SCL *.tun *.TUN"},
                  control);
    // kdialog is tried only when zenity could not be started at all, not when zenity ran and
    // failed.
    if (!child) child = run_child("kdialog", {"--getopenfilename", ".", "*.scl *.SCL *.tun *.TUN|Scala scales and AnaMark tunings"}, control);
    if (!child) return std::unexpected(std::string(DIALOG_UNAVAILABLE));
    // Exit 0 carries a path, exit 1 gives no path, and any other exit or a signal is a failure.
    if (child->signalled || (child->status != 0 && child->status != 1)) {
        return std::unexpected(std::string(DIALOG_FAILED));
    }
    if (child->status == 1) return std::nullopt;
    if (auto error = utf8_error(child->output)) return std::unexpected(std::move(*error));
    const std::string& text = child->output;
    // Matches the C locale's whitespace set without depending on the locale or on the sign of
    // char.
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    // Trimming keeps inner spaces: " /a b.scl\n" gives "/a b.scl"; output that is all whitespace
    // gives no path.
    if (begin == end) return std::nullopt;
    return std::filesystem::path(text.substr(begin, end - begin));
}

// Sorts by lead byte: below 0x80 one byte, C2–DF two, E0–EF three, F0–F4 four; C0, C1, F5–FF and
// stray continuation bytes keep width 0 and fail at once with a length of 1.
std::optional<std::string> utf8_error(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char first = byte(i);
        std::size_t width = 0;
        if (first < 0x80) {
            ++i;
            continue;
        }
        if (in(first, 0xC2, 0xDF)) width = 2;
        else if (in(first, 0xE0, 0xEF)) width = 3;
        else if (in(first, 0xF0, 0xF4)) width = 4;
        // The length of the invalid sequence: the bytes that could still begin a valid character.
        std::size_t good = 1;
        bool invalid = width == 0;
        for (std::size_t k = 1; k < width && !invalid; ++k) {
            // A sequence cut off by the end of the text is reported as incomplete before its byte
            // values are checked: "ab\xE2\x82" is incomplete from index 2.
            if (i + k >= bytes.size()) {
                return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            }
            const unsigned char b = byte(i + k);
            unsigned lo = 0x80, hi = 0xBF;
            // The narrowed second-byte ranges reject overlong forms after E0 and F0, surrogates
            // after ED and code points above U+10FFFF after F4.
            if (k == 1 && first == 0xE0) lo = 0xA0;
            if (k == 1 && first == 0xED) hi = 0x9F;
            if (k == 1 && first == 0xF0) lo = 0x90;
            if (k == 1 && first == 0xF4) hi = 0x8F;
            if (in(b, lo, hi)) {
                ++good;
            } else {
                invalid = true;
            }
        }
        if (invalid) {
            // good counts the lead byte and the continuation bytes accepted before the bad one:
            // "\xE2\x28" gives a sequence of 1 byte from index 0.
            return "invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " + std::to_string(i);
        }
        i += width;
    }
    return std::nullopt;
}

} // namespace harmel::editor
