// The editor's side of the background commands: the queue, starting the worker and applying results.
#include <algorithm>

#include "editor/editor.hpp"

namespace harmel::editor {

namespace {
// True only when the view shows this library entry; slot and follow targets give false.
bool shows_entry(const editor_model::ViewTarget& target, const std::string& id) {
    const auto* entry = std::get_if<editor_model::LibraryEntryTarget>(&target);
    return entry != nullptr && entry->id == id;
}
} // namespace

// The command then starts at once if no job is running, otherwise it waits in the queue.
void Editor::enqueue(Command command) {
    // Only the newest audition request stays queued: rapid browsing loads one entry, not every one.
    if (std::holds_alternative<AuditionCommand>(command)) {
        std::erase_if(commands,
                      [](const Command& queued) { return std::holds_alternative<AuditionCommand>(queued); });
    }
    commands.push_back(std::move(command));
    start_next();
}

// A background check does not count as user work.
bool Editor::user_job_running() const {
    return job != nullptr && !job->is_check();
}

bool Editor::user_work_pending() const {
    return user_job_running() || std::any_of(commands.begin(), commands.end(), [](const Command& queued) {
               return !std::holds_alternative<CheckCommand>(queued);
           });
}

void Editor::start_next() {
    // A command whose job cannot start is dropped and the loop tries the next one, so one failure
    // does not stall the queue.
    while (job == nullptr && !commands.empty()) {
        Command command = std::move(commands.front());
        commands.pop_front();
        if (!library) return;
        // The job gets the current library pointer; the worker may hand back a changed copy.
        auto started = Job::start(worker, preferences.folder, std::move(command), library);
        if (started) {
            job = std::move(*started);
        } else {
            // Not fatal: the command is dropped and the editor keeps working.
            status_message = started.error();
        }
    }
}

// Polled each frame; it returns until the job has finished, so the join inside take never blocks
// drawing.
void Editor::collect_background() {
    if (job == nullptr || !job->finished()) return;
    std::optional<TaskResult> result = job->take();
    job.reset();
    if (!result) {
        // With no result the library the job held is lost, so the factory library takes its place.
        library = std::make_shared<const library::Library>(library::Library::factory());
        status_message = LIBRARY_TASK_FAILED;
        // The failure shows in the preview only when an entry preview was waiting and nothing is
        // playing.
        if (std::holds_alternative<editor_model::LibraryEntryTarget>(view_target) && !audition) {
            preview_error = LIBRARY_TASK_FAILED;
        }
        start_next();
        return;
    }
    library = std::move(result->library);

    // A rescan succeeds with an empty outcome and an import with a LoadedScale; both can change
    // the user files.
    const bool rescanned = (std::holds_alternative<RescanCommand>(result->command) &&
                            std::holds_alternative<std::monostate>(result->outcome)) ||
                           (std::holds_alternative<ImportCommand>(result->command) &&
                            std::holds_alternative<LoadedScale>(result->outcome));
    if (rescanned) {
        // The user files may have changed: check them all again, behind whatever the user queued.
        std::erase_if(commands,
                      [](const Command& queued) { return std::holds_alternative<CheckCommand>(queued); });
        commands.push_back(CheckCommand{});
    }
    if (const auto* checked = std::get_if<library::CheckBatch>(&result->outcome)) {
        library->remember_errors(checked->failures);
        // An unfinished pass queues its continuation at the back, so user commands queued
        // meanwhile run first.
        if (checked->resume_after) commands.push_back(CheckCommand{*checked->resume_after});
    } else if (const auto* exported = std::get_if<ExportedFiles>(&result->outcome)) {
        status_message = editor_model::StatusMessage::notice(exported_text(*exported));
    } else if (const auto* error = std::get_if<TaskError>(&result->outcome)) {
        const std::string* id = command_entry_id(result->command);
        // The preview shows the error only when the failed load is the entry still on show.
        if (id != nullptr && shows_entry(view_target, *id)) preview_error = error->text;
        status_message = error->text;
    } else if (auto* loaded = std::get_if<LoadedScale>(&result->outcome)) {
        bool keep_status = false;
        std::optional<std::expected<std::size_t, std::string>> stored;
        if (const auto* assign = std::get_if<AssignCommand>(&result->command)) {
            auto assigned = shared->assign_prepared(assign->slot, loaded->scale);
            // An assign result is turned into the slot index so assign and append share the
            // handling below.
            stored = assigned ? std::expected<std::size_t, std::string>(assign->slot)
                              : std::unexpected(assigned.error());
        } else if (std::holds_alternative<AppendCommand>(result->command)) {
            stored = shared->append_prepared(loaded->scale);
        } else if (std::holds_alternative<ImportCommand>(result->command)) {
            view_target = editor_model::LibraryEntryTarget{loaded->id};
            reveal_entry(loaded->id);
            audition = loaded->scale;
        }
        // Stored in a slot: the view moves to that slot, any audition stops, the Set tab flashes
        // and the host is told, when one is attached.
        if (stored && *stored) {
            pick_mode = editor_model::PickMode::None;
            selected_slot = **stored;
            view_target = editor_model::SlotTarget{static_cast<unsigned>(**stored)};
            audition.reset();
            shared->stop_audition();
            status_message.reset();
            recently_assigned = std::make_pair(**stored, std::chrono::steady_clock::now());
            if (!host.empty()) host.request_callback();
            start_next();
            return;
        }
        if (stored) {
            status_message = stored->error();
            // The failure stays visible: the audition below must not wipe it.
            keep_status = true;
        }
        // A load that arrives after the user has moved to another entry is not auditioned; an
        // import already set view_target, so it passes.
        if (shows_entry(view_target, loaded->id)) {
            preview_error.reset();
            if (!keep_status) status_message.reset();
            shared->audition_prepared(loaded->scale);
            audition = loaded->scale;
        }
    }
    start_next();
}

} // namespace harmel::editor
