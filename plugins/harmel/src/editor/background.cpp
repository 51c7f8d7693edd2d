/*
 * Runs library commands on a worker thread and wraps that thread in a Job. run_task dispatches on
 * the command kind: entry loads, folder rescans, check batches, exports through the save dialog
 * and imports through the file chooser. It returns the library it was given, or a private copy it
 * changed, together with the outcome. Job::start moves a shared state object into the thread body,
 * which stores the result and then sets the done flag with release order; finished() reads the
 * flag with acquire order, so take() sees the stored result. Destroying a running job cancels the
 * chooser and then joins the thread.
 */
#include "editor/background.hpp"

#include "library/export.hpp"

#include <cstring>
#include <pthread.h>
#include <system_error>

namespace harmel::editor {

namespace {
// Example: code 2 on a glibc system gives "No such file or directory (os error 2)".
std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// The id travels with the scale so the editor can tell which entry has arrived.
TaskOutcome load(const library::Library& library, const std::string& id) {
    library::LoadOutcome loaded = library.load_prepared(id);
    if (!loaded) return TaskError{loaded.error()};
    return LoadedScale{id, std::move(*loaded)};
}
// run_save_dialog yields an error, an empty choice when cancelled, or a path; only a path leads to
// writing files.
TaskOutcome run_export(const ExportCommand& command, ChooserControl& chooser) {
    auto chosen = run_save_dialog(command.request, chooser);
    if (!chosen) return TaskError{chosen.error()};
    if (!*chosen) return std::monostate{}; // cancelled: nothing changes
    auto written = library::export_scale(command.scale, **chosen, command.published);
    if (!written) return TaskError{written.error()};
    return ExportedFiles{std::move(*written)};
}
} // namespace

// Walks the files in reverse; for files {x, y} the text is "Exported to y and x".
std::string exported_text(const ExportedFiles& exported) {
    std::string text = "Exported to ";
    // The file the user chose first, then the mapping written beside it.
    for (auto file = exported.files.rbegin(); file != exported.files.rend(); ++file) {
        if (file != exported.files.rbegin()) text += " and ";
        text += file->string();
    }
    return text;
}

// Example: " ../My/Scale" drops the leading space, both leading dots and the first slash, turns
// the second slash into a space and gives "My Scale". Runs of blanks collapse to one space, a
// trailing space is removed, and an empty result becomes "scale".
std::string export_file_stem(const std::string& display_name) {
    std::string stem;
    for (char c : display_name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and above count as ordinary characters, so UTF-8 names pass through
        // unchanged.
        const bool blank = c == ' ' || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
        if (blank) {
            if (!stem.empty() && stem.back() != ' ') stem += ' ';
        } else if (c != '.' || !stem.empty()) {
            stem += c;
        }
    }
    if (!stem.empty() && stem.back() == ' ') stem.pop_back();
    return stem.empty() ? std::string("scale") : stem;
}

// The pointer points into the command, so it is valid only while that command lives.
const std::string* command_entry_id(const Command& command) {
    if (const auto* c = std::get_if<AuditionCommand>(&command)) return &c->id;
    if (const auto* c = std::get_if<AssignCommand>(&command)) return &c->id;
    if (const auto* c = std::get_if<AppendCommand>(&command)) return &c->id;
    return nullptr;
}

// The result starts with the caller's library and an empty outcome; each branch fills the outcome,
// and rescan and import may swap the library for a private copy.
TaskResult run_task(const std::filesystem::path& folder, const Command& command,
                    std::shared_ptr<const library::Library> library, ChooserControl& chooser) {
    TaskResult result{std::move(library), command, std::monostate{}};
    if (const std::string* id = command_entry_id(command)) {
        result.outcome = load(*result.library, *id);
    } else if (std::holds_alternative<RescanCommand>(command)) {
        std::error_code error;
        // With an error_code this overload does not throw, and a folder that already exists is not
        // an error.
        std::filesystem::create_directories(folder, error);
        if (error) {
            result.outcome = TaskError{os_error_text(error.value())};
            return result;
        }
        // Copy on write: the editor keeps drawing from its own reference meanwhile.
        library::Library& own = library::make_exclusive(result.library);
        // A successful rescan leaves the outcome empty, which collect_background reads as a
        // finished rescan.
        if (auto rescanned = own.rescan(folder); !rescanned) result.outcome = TaskError{rescanned.error()};
    } else if (const auto* check = std::get_if<CheckCommand>(&command)) {
        // The check reads the shared library without copying it; the editor records the batch's
        // failures afterwards.
        result.outcome = result.library->check_user_entries(check->after_id, CHECK_BATCH_BUDGET);
    } else if (const auto* export_command = std::get_if<ExportCommand>(&command)) {
        result.outcome = run_export(*export_command, chooser);
    } else {
        auto chosen = choose_scale_file(chooser);
        if (!chosen) {
            result.outcome = TaskError{chosen.error()};
        } else if (*chosen) {
            library::Library& own = library::make_exclusive(result.library);
            auto imported = own.import(**chosen, folder);
            // The new entry is loaded from the copy that now holds it, so the outcome is a
            // LoadedScale with the new id.
            result.outcome = imported ? load(own, *imported) : TaskOutcome{TaskError{imported.error()}};
        }
    }
    return result;
}

std::expected<std::unique_ptr<Job>, std::string> Job::start(const Worker& worker, std::filesystem::path folder,
                                                           Command command,
                                                           std::shared_ptr<const library::Library> library) {
    std::unique_ptr<Job> job(new Job());
    // Recorded before the command is moved into the thread body.
    job->check_ = std::holds_alternative<CheckCommand>(command);
    // The body holds its own reference to the state and a copy of worker.run, so it does not
    // depend on the Worker object after start returns.
    auto body = [state = job->state_, run = worker.run, folder = std::move(folder),
                 command = std::move(command), library = std::move(library)]() mutable {
        pthread_setname_np(pthread_self(), "harmel-library");
        try {
            state->result = run(folder, command, std::move(library), state->chooser);
        } catch (...) {
            // Any exception leaves the result empty; take then returns nothing and the editor
            // falls back to the factory library.
            state->result.reset(); // an abnormal end: the editor resets the catalogue
        }
        // Set only after the result is written, so a reader that sees done also sees the result.
        state->done.store(true, std::memory_order_release);
    };
    try {
        job->thread_ = worker.start_thread(std::move(body));
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(LIBRARY_TASK_NOT_STARTED) + os_error_text(error.code().value()));
    }
    // A replacement starter may return a thread that never started without throwing; that case is
    // reported with the EAGAIN text.
    if (!job->thread_.joinable()) return std::unexpected(std::string(LIBRARY_TASK_NOT_STARTED) + os_error_text(EAGAIN));
    return job;
}

Job::~Job() {
    if (!thread_.joinable()) return;
    // Cancelling first lets a worker blocked in a file chooser or save dialog return, so the join
    // below can finish.
    state_->chooser.cancel();
    thread_.join();
}

std::optional<TaskResult> Job::take() {
    // Called once finished() is true, so the join does not wait long, and after it the result is
    // read without a race.
    if (thread_.joinable()) thread_.join();
    return std::move(state_->result);
}

} // namespace harmel::editor
