// Background commands against a real library in a temporary folder and the real runtime.
#include <csignal>
#include <system_error>

#include "editor/background.hpp"
#include "set_rig.hpp"

namespace {

using namespace harmel;
using editor_model::LibraryEntryTarget;
using editor_model::SlotTarget;
using Rig = test::SetRig;

// Three auditions queued behind a running rescan collapse to the newest one. A later audition also
// drops the pending audition when a rescan is queued between them, and the new audition goes after
// that rescan.
TEST_F(Rig, RapidAuditionsBehindARunningTaskCollapseToTheNewest) {
    // Tasks wait at the gate, so the rescan stays running and later commands stay queued where the
    // test can inspect them.
    gate_tasks();
    editor->enqueue(editor::RescanCommand{});
    ASSERT_NE(editor->job, nullptr);
    for (std::size_t i = 1; i <= 3; ++i) editor->enqueue(editor::AuditionCommand{factory_id(i)});
    EXPECT_EQ(editor->commands, std::deque<editor::Command>{editor::AuditionCommand{factory_id(3)}});
    editor->enqueue(editor::RescanCommand{});
    editor->enqueue(editor::AuditionCommand{factory_id(4)});
    // The Audition(3) is gone: the rescan keeps its place and the newest audition is appended
    // after it.
    const std::deque<editor::Command> expected{editor::RescanCommand{}, editor::AuditionCommand{factory_id(4)}};
    EXPECT_EQ(editor->commands, expected);

    // The entry must be on show before the gate opens; an audition for an entry not on show
    // changes nothing, as the next test checks.
    editor->view_target = LibraryEntryTarget{factory_id(4)};
    gate_open = true;
    ASSERT_TRUE(settle());
    ASSERT_TRUE(editor->audition.has_value());
    // Entry 4 is the newest audition, so its name is the one previewed, not the name of entries 1
    // to 3.
    EXPECT_EQ(editor->audition->preset().display_name, editor->library->entries().at(4).name);
}

// Entry 2 is on show while the audition asks for entry 3, so the result is dropped. The status,
// the view and both audition states stay as they were.
TEST_F(Rig, AnAuditionOfAnEntryNoLongerOnShowChangesNothing) {
    editor->view_target = LibraryEntryTarget{factory_id(2)};
    editor->status_message = "kept";
    shared->set_auditioning(true);
    editor->enqueue(editor::AuditionCommand{factory_id(3)});
    ASSERT_TRUE(settle());
    EXPECT_FALSE(editor->audition.has_value());
    EXPECT_FALSE(shared->audition_scale().has_value());
    EXPECT_EQ(editor->status_message, "kept");
    EXPECT_EQ(editor->view_target, editor_model::ViewTarget{LibraryEntryTarget{factory_id(2)}});

    // The same command for the entry on show previews it.
    editor->enqueue(editor::AuditionCommand{factory_id(2)});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(editor->audition.has_value());
    ASSERT_TRUE(shared->audition_scale().has_value());
    // The runtime holds the very scale the editor previews, not just an equal copy.
    EXPECT_TRUE(shared->audition_scale()->same_handle(*editor->audition));
    EXPECT_FALSE(editor->status_message.has_value());
}

TEST_F(Rig, AssignAndAppendLandInTheRuntimeWithTheHighlight) {
    // A preview is already in place in the editor and in the runtime, along with a pick mode and a
    // status. The assertions below then show that an assign or append clears all of them.
    shared->set_auditioning(true);
    editor->audition = harmel_core::default_scale();
    shared->audition_prepared(*editor->audition);
    editor->pick_mode = editor_model::PickMode::Replace;
    editor->status_message = "old";

    struct Case {
        editor::Command command;
        std::size_t slot;
        std::size_t entry;
    };
    // Each case gives the command, the slot it is expected to land in and the library entry whose
    // name should appear there; the append is expected in slot 1.
    const Case cases[] = {{editor::AssignCommand{factory_id(3), 2}, 2, 3}, {editor::AppendCommand{factory_id(6)}, 1, 6}};
    for (const Case& c : cases) {
        // Taken before enqueueing, so the highlight's timestamp must be at or after it.
        const auto before = std::chrono::steady_clock::now();
        editor->enqueue(c.command);
        ASSERT_TRUE(settle());
        EXPECT_EQ(slot_name(c.slot), editor->library->entries().at(c.entry).name);
        EXPECT_EQ(editor->selected_slot, c.slot);
        EXPECT_EQ(editor->view_target, editor_model::ViewTarget{SlotTarget{static_cast<unsigned>(c.slot)}});
        EXPECT_EQ(editor->pick_mode, editor_model::PickMode::None);
        EXPECT_FALSE(editor->audition.has_value());
        EXPECT_FALSE(shared->audition_scale().has_value());
        EXPECT_FALSE(editor->status_message.has_value());
        ASSERT_TRUE(editor->recently_assigned.has_value());
        EXPECT_EQ(editor->recently_assigned->first, c.slot);
        EXPECT_GE(editor->recently_assigned->second, before);
        EXPECT_EQ(shared->pending_edit_requests(), 0u) << "the host was called back";
    }
}

TEST_F(Rig, AFailingLoadShowsItsTextAsStatusAndPreviewError) {
    // The third line, "three", is not a count, so loading this file fails.
    const auto broken = user_scale("broken.scl", "! broken\nNot a scale\nthree\n");
    editor->enqueue(editor::RescanCommand{});
    ASSERT_TRUE(settle());
    const std::string id = Rig::user_id(broken);
    ASSERT_TRUE(std::ranges::any_of(editor->library->entries(), [&](const auto& e) { return e.id == id; }));

    editor->view_target = LibraryEntryTarget{id};
    editor->enqueue(editor::AssignCommand{id, 0});
    ASSERT_TRUE(settle());
    // The load error is cached on the library; the status and the preview error must carry that
    // same text.
    const auto cached = editor->library->cached_error(id);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(editor->status_message, cached);
    EXPECT_EQ(editor->preview_error, cached);
    // The failed assign leaves slot 0 holding the default scale.
    EXPECT_EQ(slot_name(0), harmel_core::default_scale().preset().display_name);

    // Not on show: only the status message.
    editor->preview_error.reset();
    // With FollowActive the entry is not on show, so only the status gets the error and
    // preview_error stays empty.
    editor->view_target = editor_model::FollowActive{};
    editor->enqueue(editor::AuditionCommand{id});
    ASSERT_TRUE(settle());
    EXPECT_EQ(editor->status_message, cached);
    EXPECT_FALSE(editor->preview_error.has_value());
}

TEST_F(Rig, ARescanOfAFolderThatCannotBeCreatedKeepsTheCatalogue) {
    // A plain file named "blocker" sits where the folder path needs a directory, so creating
    // scales/blocker/inner fails.
    user_scale("blocker", "a file where a folder should be");
    editor->preferences.folder = root / "scales" / "blocker" / "inner";
    const auto before = editor->library->entries().size();
    editor->enqueue(editor::RescanCommand{});
    ASSERT_TRUE(settle());
    EXPECT_EQ(editor->status_message, "Not a directory (os error 20)");
    // The rescan failed, so the catalogue keeps its earlier entry count.
    EXPECT_EQ(editor->library->entries().size(), before);
}

TEST_F(Rig, ATaskThatThrowsResetsTheLibraryToTheFactoryCollection) {
    user_scale("a.scl", test::edo_scl(7, "Seven"));
    editor->enqueue(editor::RescanCommand{});
    ASSERT_TRUE(settle());
    const auto factory_size = library::Library::factory().entries().size();
    // One user file plus the factory entries; after the throwing task below, the count falls back
    // to factory_size.
    ASSERT_EQ(editor->library->entries().size(), factory_size + 1);

    // Every later task throws, standing in for an unexpected failure inside the worker.
    editor->worker.run = [](const std::filesystem::path&, const editor::Command&,
                            std::shared_ptr<const library::Library>, editor::ChooserControl&) -> editor::TaskResult {
        throw std::runtime_error("disk on fire");
    };
    editor->view_target = LibraryEntryTarget{factory_id(1)};
    editor->enqueue(editor::AuditionCommand{factory_id(1)});
    ASSERT_TRUE(settle());
    EXPECT_EQ(editor->library->entries().size(), factory_size);
    EXPECT_EQ(editor->status_message, editor::LIBRARY_TASK_FAILED);
    EXPECT_EQ(editor->preview_error, editor::LIBRARY_TASK_FAILED);
}

TEST_F(Rig, AWorkerThatCannotStartDropsTheCommandAndTheEditorGoesOn) {
    int attempts = 0;
    // Every thread start throws EAGAIN, so each enqueue tries once and drops its command. Two
    // commands give two attempts, and nothing is left queued or running.
    editor->worker.start_thread = [&](std::function<void()>) -> std::thread {
        ++attempts;
        throw std::system_error(EAGAIN, std::generic_category());
    };
    editor->enqueue(editor::RescanCommand{});
    editor->enqueue(editor::AuditionCommand{factory_id(1)});
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(editor->job, nullptr);
    EXPECT_TRUE(editor->commands.empty());
    EXPECT_EQ(editor->status_message, "Library task could not start: Resource temporarily unavailable (os error 11)");
    panel_frame(); // drawing goes on

    // A default worker starts threads normally again, showing the editor recovers without being
    // reopened.
    editor->worker = editor::Worker{};
    editor->view_target = LibraryEntryTarget{factory_id(1)};
    editor->enqueue(editor::AuditionCommand{factory_id(1)});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(editor->audition.has_value());
}

TEST_F(Rig, AppendingToAFullSetShowsTheTextAndAuditionsTheEntryOnShow) {
    // Fills every slot index from 1 to SLOT_COUNT - 1, after which the append is expected to fail
    // with the full-set text.
    for (std::size_t i = 1; i < harmel_core::SLOT_COUNT; ++i) fill_slots({i});
    shared->set_auditioning(true);
    const std::string id = factory_id(4);
    editor->view_target = LibraryEntryTarget{id};
    editor->enqueue(editor::AppendCommand{id});
    ASSERT_TRUE(settle());
    EXPECT_EQ(editor->status_message, "All 32 slots have been added. Select a slot to replace its contents.");
    ASSERT_TRUE(editor->audition.has_value());
    EXPECT_EQ(editor->audition->preset().display_name, editor->library->entries().at(4).name);
    EXPECT_TRUE(shared->audition_scale().has_value());
    // Nothing was added, so no slot is highlighted.
    EXPECT_FALSE(editor->recently_assigned.has_value());
}

TEST_F(Rig, ImportThroughTheChooserShowsAndAuditionsTheNewEntry) {
    const auto source = root / "outside.scl";
    std::ofstream(source) << test::edo_scl(19, "Nineteen from outside");
    const auto bin = root / "bin";
    std::filesystem::create_directories(bin);
    // The fake zenity first on PATH prints the outside file's path, as a chooser would on
    // selection.
    std::ofstream(bin / "zenity") << "#!/bin/sh\nprintf '%s\\n' '" << source.string() << "'\n";
    std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    shared->set_auditioning(true);
    // A filter that hides user entries, and another row highlighted: the import shows its entry anyway.
    editor->library_filter = editor_model::LibraryFilter::Factory;
    editor->library_selection = factory_id(2);
    editor->enqueue(editor::ImportCommand{});
    const bool settled = settle();
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(settled);
    ASSERT_FALSE(editor->status_message.has_value()) << *editor->status_message;
    const auto* shown = std::get_if<LibraryEntryTarget>(&editor->view_target);
    ASSERT_NE(shown, nullptr);
    const LibraryEntryTarget imported = *shown;
    // rfind with position 0 is a prefix test: the imported id names a file under the library's
    // scales folder, not the outside source.
    EXPECT_EQ(imported.id.rfind("user:" + (root / "scales").string(), 0), 0u) << imported.id;
    ASSERT_TRUE(editor->audition.has_value());
    // 19 degrees come from edo_scl(19), so the preview is the imported file.
    EXPECT_EQ(editor->audition->prepared().degree_count, 19u);
    EXPECT_TRUE(shared->audition_scale().has_value());
    EXPECT_EQ(editor->library_selection, imported.id);
    EXPECT_EQ(editor->highlighted_entry(), imported.id);
    EXPECT_EQ(editor->reveal_request, imported.id);
    // The filter is widened to All so the new user entry is visible, even though it started on
    // Factory.
    EXPECT_EQ(editor->library_filter, editor_model::LibraryFilter::All);

    // Cancelling the chooser changes nothing, not even the status message.
    std::ofstream(bin / "zenity") << "#!/bin/sh\nexit 1\n";
    editor->status_message = "kept";
    const auto entries = editor->library->entries().size();
    ::setenv("PATH", bin.c_str(), 1);
    editor->enqueue(editor::ImportCommand{});
    const bool cancelled = settle();
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(editor->status_message, "kept");
    EXPECT_EQ(editor->library->entries().size(), entries);
    EXPECT_EQ(editor->view_target, editor_model::ViewTarget{imported});
}

// After a rescan the user files are checked a batch at a time; broken ones are marked before anyone
// clicks them, and a command the user gives meanwhile runs before the rest of the check.
TEST_F(Rig, ARescanChecksUserFilesInBatchesBehindTheUsersCommands) {
    // The a-, b-, c- prefixes fix the order in which the check reaches the files.
    const auto broken = user_scale("a-broken.scl", "! broken\nBroken\nnot a count\n");
    const auto fine = user_scale("b-fine.scl", test::edo_scl(7, "Seven"));
    // Header plus 1048577 spaces exceeds 1048576 bytes, so this file is refused for size alone.
    const auto large = user_scale("c-large.scl", "! big\nBig\n1\n2/1\n" + std::string(1048577, ' '));
    // One file per batch, and every task waits for the gate.
    gate_open = false;
    std::vector<std::string> ran;
    editor->worker.run = [this, &ran](const std::filesystem::path& folder, const editor::Command& command,
                                      std::shared_ptr<const library::Library> library,
                                      editor::ChooserControl& chooser) {
        while (!gate_open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (const auto* check = std::get_if<editor::CheckCommand>(&command)) {
            ran.push_back("check after " + check->after_id);
            // A zero time budget limits each batch to one file, so each file gets its own recorded
            // step.
            auto batch = library->check_user_entries(check->after_id, std::chrono::nanoseconds(0));
            return editor::TaskResult{std::move(library), command, std::move(batch)};
        }
        ran.push_back(std::holds_alternative<editor::RescanCommand>(command) ? "rescan" : "audition");
        return editor::run_task(folder, command, std::move(library), chooser);
    };
    editor->enqueue(editor::RescanCommand{});
    gate_open = true;
    // The test waits for the job by hand, not with settle(), so it can collect the rescan itself
    // and see the first check start.
    while (!editor->job->finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gate_open = false;
    editor->collect_background(); // the rescan's result: the first check batch starts
    ASSERT_NE(editor->job, nullptr);
    EXPECT_TRUE(editor->job->is_check());
    // A running check alone does not count as user work.
    EXPECT_FALSE(editor->user_work_pending()) << "Set edits do not wait for the check";
    editor->enqueue(editor::AuditionCommand{factory_id(1)});
    EXPECT_TRUE(editor->user_work_pending());
    gate_open = true;
    ASSERT_TRUE(settle());
    // The first check starts with no after_id. The audition runs before the second batch, and each
    // later batch resumes after the file checked last; c-large is checked in the batch after
    // b-fine.
    const std::vector<std::string> expected{"rescan", "check after ", "audition",
                                            "check after " + Rig::user_id(broken),
                                            "check after " + Rig::user_id(fine)};
    EXPECT_EQ(ran, expected);
    // The mark left by the check equals the error a real load of that file gives.
    EXPECT_EQ(editor->library->cached_error(Rig::user_id(broken)),
              editor->library->load_prepared(Rig::user_id(broken)).error());
    EXPECT_EQ(editor->library->cached_error(Rig::user_id(large)), "Tuning file exceeds 1 MiB");
    EXPECT_EQ(editor->library->cached_error(Rig::user_id(fine)), std::nullopt);
}

TEST_F(Rig, ClosingTheEditorEndsARunningChooserAndJoinsTheWorker) {
    const auto bin = root / "bin";
    std::filesystem::create_directories(bin);
    // The fake chooser sleeps 30 seconds before answering, so the editor is closed while it is
    // still up.
    std::ofstream(bin / "zenity") << "#!/bin/sh\n/bin/sleep 30\nprintf '/late.scl\\n'\n";
    std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    // A weak reference shows whether anything, the worker included, still holds the library once
    // the editor is gone.
    std::weak_ptr<const library::Library> library = editor->library;
    editor->enqueue(editor::ImportCommand{});
    // Gives the worker time to start the chooser before closing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the chooser is up
    const auto closing = std::chrono::steady_clock::now();
    // Destroying the editor must end the chooser and join the worker thread.
    editor.reset();
    const auto took = std::chrono::steady_clock::now() - closing;
    ::setenv("PATH", saved.c_str(), 1);
    // Well under the chooser's 30-second sleep, so the chooser was ended rather than waited out.
    EXPECT_LT(took, std::chrono::seconds(10));
    // Nothing of the task is left: the worker's reference to the library is gone with it.
    EXPECT_TRUE(library.expired());
}

} // namespace
