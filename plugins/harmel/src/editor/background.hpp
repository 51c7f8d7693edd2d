#pragma once
// Background library work: a first-in, first-out queue of commands, run one at a time on a worker
// thread of their own so that a slow disk never stalls drawing. This shell runs the user-folder rescan;
// the loading commands join it with the library browser.

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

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
// Run the file chooser, import the chosen file and load the new entry.
struct ImportCommand {
    bool operator==(const ImportCommand&) const = default;
};
using Command = std::variant<AuditionCommand, AssignCommand, AppendCommand, RescanCommand, ImportCommand>;

// What a finished task hands back: the library it worked with and an error text, if any.
struct TaskOutcome {
    std::shared_ptr<const library::Library> library;
    Command command;
    std::optional<std::string> error;
};

// One running task. The worker owns a reference to the state, so a task still running when the editor
// closes finishes on its own and its outcome is dropped with the last reference.
class Job {
public:
    Job(std::filesystem::path folder, Command command, std::shared_ptr<const library::Library> library);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    bool finished() const { return state_->done.load(std::memory_order_acquire); }
    // Joins the finished worker and takes its outcome; nothing when the task failed abnormally.
    std::optional<TaskOutcome> take();

private:
    struct State {
        std::atomic<bool> done{false};
        std::optional<TaskOutcome> outcome;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The task itself, run on the worker thread.
TaskOutcome run_task(const std::filesystem::path& folder, const Command& command,
                     std::shared_ptr<const library::Library> library);

inline constexpr const char* LIBRARY_TASK_FAILED = "Library task failed. Rescan to retry.";

} // namespace harmel::editor
