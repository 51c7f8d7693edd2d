#pragma once
// Background library work: a first-in, first-out queue of commands, run one at a time on a worker
// thread of their own so that a slow disk or an open file chooser never stalls drawing. The GUI thread
// picks the result up at the start of a frame and applies it.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "editor/file_chooser.hpp"
#include "editor/save_dialog.hpp"
#include "library/export.hpp"
#include "library/library.hpp"

namespace harmel::editor {

// Load a library entry and preview it, if it is still the entry on show.
struct AuditionCommand {
    std::string id;
    bool operator==(const AuditionCommand&) const = default;
};
// Load a library entry and store it into a Set slot.
struct AssignCommand {
    std::string id;
    std::size_t slot = 0;
    bool operator==(const AssignCommand&) const = default;
};
// Load a library entry and append it to the Set as a new slot.
struct AppendCommand {
    std::string id;
    bool operator==(const AppendCommand&) const = default;
};
// Create the user scale folder and rescan it.
struct RescanCommand {
    bool operator==(const RescanCommand&) const = default;
};
// Check user files for errors, a batch at a time, so the list marks broken ones before they are
// clicked; continues after the entry `after_id` (from the first user entry when empty).
struct CheckCommand {
    std::string after_id;
    bool operator==(const CheckCommand&) const = default;
};
// Run the file chooser, import the chosen file and load the new entry.
struct ImportCommand {
    bool operator==(const ImportCommand&) const = default;
};
// Run the save dialog and write the scale in the format chosen there.
struct ExportCommand {
    harmel_core::ValidatedScale scale;
    SaveDialogRequest request; // where the dialog opens, the suggested name and format
    library::PublishedAs published; // reference and transpose for a MIDI tuning dump
    bool operator==(const ExportCommand& other) const {
        return scale.same_handle(other.scale) && request.folder == other.request.folder &&
               request.file_stem == other.request.file_stem && request.format == other.request.format;
    }
};
using Command = std::variant<AuditionCommand, AssignCommand, AppendCommand, RescanCommand, ImportCommand,
                             ExportCommand, CheckCommand>;

// How long one check batch works before it hands back (a user's command queued meanwhile runs next).
inline constexpr std::chrono::milliseconds CHECK_BATCH_BUDGET{20};

// The entry id of a loading command (Audition, Assign, Append); nothing for the others.
const std::string* command_entry_id(const Command& command);

// What a task gives: nothing, an error text, or a loaded entry.
struct TaskError {
    std::string text;
};
struct LoadedScale {
    std::string id;
    harmel_core::ValidatedScale scale;
};
struct ExportedFiles {
    std::vector<std::filesystem::path> files; // in the order written
};
using TaskOutcome = std::variant<std::monostate, TaskError, LoadedScale, ExportedFiles, library::CheckBatch>;

// The status text of a finished export: "Exported to " and the files written.
std::string exported_text(const ExportedFiles& exported);

// A file name stem for a scale's display name: path separators, control characters and leading dots
// go, so the suggestion is one plain file in the folder the dialog opens in.
std::string export_file_stem(const std::string& display_name);

// A finished task: the library it worked with (always adopted), the command and its outcome.
struct TaskResult {
    std::shared_ptr<const library::Library> library;
    Command command;
    TaskOutcome outcome;
};

// The task itself, run on the worker thread. `chooser` lets the editor end a running file chooser.
TaskResult run_task(const std::filesystem::path& folder, const Command& command,
                    std::shared_ptr<const library::Library> library, ChooserControl& chooser);

// How tasks run and how their threads start; tests replace either.
struct Worker {
    using Task = std::function<TaskResult(const std::filesystem::path&, const Command&,
                                          std::shared_ptr<const library::Library>, ChooserControl&)>;
    using ThreadStarter = std::function<std::thread(std::function<void()>)>; // throws std::system_error
    Task run = run_task;
    ThreadStarter start_thread = [](std::function<void()> body) { return std::thread(std::move(body)); };
};

// One running task. Destroying a job ends a running file chooser and joins the worker: a host may
// unload the binary right after closing the editor, so no worker may outlive it.
class Job {
public:
    // Starts the worker thread; the error text when the thread cannot be started.
    static std::expected<std::unique_ptr<Job>, std::string> start(const Worker& worker, std::filesystem::path folder,
                                                                 Command command,
                                                                 std::shared_ptr<const library::Library> library);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    bool finished() const { return state_->done.load(std::memory_order_acquire); }
    // A background check of the user files, which nothing the user does waits for.
    bool is_check() const { return check_; }
    // Joins the worker and takes its result; nothing when the task ended abnormally.
    std::optional<TaskResult> take();

private:
    struct State {
        std::atomic<bool> done{false};
        std::optional<TaskResult> result;
        ChooserControl chooser;
    };
    Job() : state_(std::make_shared<State>()) {}
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool check_ = false;
};

inline constexpr const char* LIBRARY_TASK_FAILED = "Library task failed. Rescan to retry.";
// Followed by the system's reason.
inline constexpr const char* LIBRARY_TASK_NOT_STARTED = "Library task could not start: ";

} // namespace harmel::editor
