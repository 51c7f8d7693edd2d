#include "editor/background.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace harmel::editor {

namespace {
std::string os_error_text(const std::error_code& error) {
    return std::string(std::strerror(error.value())) + " (os error " + std::to_string(error.value()) + ")";
}
} // namespace

TaskOutcome run_task(const std::filesystem::path& folder, const Command& command,
                     std::shared_ptr<const library::Library> library) {
    TaskOutcome outcome{library, command, std::nullopt};
    if (std::holds_alternative<RescanCommand>(command)) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            outcome.error = os_error_text(error);
            return outcome;
        }
        // Copy on write: the editor keeps drawing from its own reference meanwhile.
        library::Library& own = library::make_exclusive(outcome.library);
        if (auto rescanned = own.rescan(folder); !rescanned) outcome.error = rescanned.error();
    }
    return outcome;
}

Job::Job(std::filesystem::path folder, Command command, std::shared_ptr<const library::Library> library)
    : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, folder = std::move(folder), command = std::move(command),
                           library = std::move(library)]() mutable {
        try {
            state->outcome = run_task(folder, command, std::move(library));
        } catch (...) {
            state->outcome.reset(); // an abnormal end: the editor resets the catalogue
        }
        state->done.store(true, std::memory_order_release);
    });
}

Job::~Job() {
    if (thread_.joinable()) {
        if (finished()) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }
}

std::optional<TaskOutcome> Job::take() {
    if (thread_.joinable()) thread_.join();
    return std::move(state_->outcome);
}

} // namespace harmel::editor
