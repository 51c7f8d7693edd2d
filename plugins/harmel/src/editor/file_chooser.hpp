#pragma once
// The system file chooser for importing a scale: zenity, or kdialog when zenity cannot be started.
// Runs on the worker thread; the child runs in a process group of its own so that closing the editor
// can end it (with any helper it started).

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace harmel::editor {

inline constexpr const char* DIALOG_UNAVAILABLE =
    "File dialog unavailable. Copy .scl (with matching .kbm) or .tun files into the displayed User Scale Folder, then Rescan.";
inline constexpr const char* DIALOG_FAILED =
    "File dialog failed. Copy .scl (with matching .kbm) or .tun files into the User Scale Folder, then Rescan.";

// Lets another thread end a chooser that is running (or about to run).
class ChooserControl {
public:
    // Ends the running child and refuses to start new ones.
    void cancel();
    bool cancelled();

    // Worker side: registers a started child; ends it at once if cancelled meanwhile.
    void started(pid_t pid);
    // Worker side: the child has exited and is about to be reaped.
    void ended();

private:
    std::mutex mutex_;
    pid_t pid_ = 0;
    bool cancelled_ = false;
};

// How a child program ended.
struct ChildExit {
    bool signalled = false;
    int status = 0; // exit status, or the signal number
    std::string output;
};

// Runs `program` (looked up on PATH) with `arguments`, capturing its standard output. Nothing when it
// cannot be started (or `control` was cancelled before it started).
std::optional<ChildExit> run_child(const char* program, const std::vector<std::string>& arguments,
                                   ChooserControl& control);

// The chooser: a chosen path, nothing when cancelled, or one of the texts above (or a UTF-8 error).
std::expected<std::optional<std::filesystem::path>, std::string> choose_scale_file(ChooserControl& control);

// Nothing for valid UTF-8, else the error text ("invalid utf-8 sequence of 1 bytes from index 3").
std::optional<std::string> utf8_error(std::string_view bytes);

} // namespace harmel::editor
