// The shared runtime: mailbox protocol, publication, snapshots, restore, audition, status, the runtime
// thread and the poisoned session lock.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

#include "harmel_core/runtime.hpp"
#include "mts_double_control.hpp"
#include "scales.hpp"

namespace {

using harmel_core::Parameters;
using harmel_core::ParameterMailbox;
using harmel_core::Shared;
using harmel_core::mts::MasterStatus;
using runtime_test::edo;
using runtime_test::log_of_edo_note;
using runtime_test::project_with;

// A quiet NaN used to check that non-finite parameter values are dropped instead of stored.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Polls `done` every millisecond for at most `limit`.
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    // The deadline uses steady_clock, so changes to the wall clock cannot shorten or stretch the
    // wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last check after the deadline, so a condition that becomes true during the final sleep
    // still counts; false means it was still unmet.
    return done();
}

// The mailbox indexes parameters by number; the assertions here and below show 0 as position, 1
// morph_ms, 2 reference, 3 transpose and 4 enabled.
TEST(ParameterMailbox, LatestOverridesBaseAndNonFiniteValuesAreIgnored) {
    ParameterMailbox mailbox;
    EXPECT_EQ(mailbox.read(), Parameters{});
    mailbox.store_latest(1, 250.0);
    mailbox.store_latest(2, 450.0);
    // The NaN must leave the earlier 450 for index 2 in place, and the infinity on the next line
    // must leave transpose at 0.
    mailbox.store_latest(2, NaN);
    mailbox.store_latest(3, std::numeric_limits<double>::infinity());
    // An index past the parameters must change nothing and must not fail.
    mailbox.store_latest(7, 1.0); // no such parameter
    const auto read = mailbox.read();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->morph_ms, 250.0);
    EXPECT_EQ(read->reference, 450.0);
    EXPECT_EQ(read->transpose, 0);
}

// begin_write returns the old sequence (0) and moves it to 1; while the sequence is 1, read gives
// nullopt, and end_write moves it to 2 so reads succeed again.
TEST(ParameterMailbox, ReadersSkipWhileAWriteIsInProgress) {
    ParameterMailbox mailbox;
    const auto started = mailbox.begin_write();
    EXPECT_EQ(started, 0U);
    EXPECT_EQ(mailbox.sequence(), 1U);
    EXPECT_FALSE(mailbox.read().has_value());
    mailbox.store_latest(0, 4.0);
    // take_latest hands back the latest values and resets each slot to NaN: slot 0 gives 4.0, slot
    // 1 was never stored and gives NaN, and latest(0) is NaN afterwards.
    const auto taken = mailbox.take_latest();
    EXPECT_EQ(taken[0], 4.0);
    EXPECT_TRUE(std::isnan(taken[1]));
    EXPECT_TRUE(std::isnan(mailbox.latest(0)));
    // The array becomes the base in index order: position 3, morph 0, reference 440, transpose 0,
    // and 0.0 for enabled, which reads back as false.
    mailbox.end_write(started, {3.0, 0.0, 440.0, 0.0, 0.0});
    EXPECT_EQ(mailbox.sequence(), 2U);
    const auto read = mailbox.read();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->position, 3U);
    EXPECT_FALSE(read->enabled);
}

TEST(Shared, InitialStateIsTheDefaultProject) {
    Shared shared;
    EXPECT_EQ(shared.snapshot(), harmel_core::Project::default_project());
    EXPECT_EQ(shared.status(), (harmel_core::StatusReport{MasterStatus::Unavailable, 0}));
    EXPECT_EQ(shared.pending_edit_requests(), 0U);
    EXPECT_FALSE(shared.reset_available());
    EXPECT_FALSE(shared.auditioning());
    EXPECT_FALSE(shared.error().has_value());
    EXPECT_EQ(shared.history_labels(), (std::pair<std::optional<std::string>, std::optional<std::string>>{}));
    // The argument is the elapsed cycle time in seconds; the morph test below counts 100 × 0.005
    // as 500 ms.
    const auto publication = shared.publication(0.005);
    EXPECT_EQ(publication.name, "12 EDO");
    EXPECT_TRUE(publication.enabled);
    EXPECT_NEAR(publication.frequencies[69], 440.0, 1e-9);
    // Note 60 is nine semitones below the reference note 69: 440 · 2^(−9/12) ≈ 261.63 Hz.
    EXPECT_NEAR(publication.frequencies[60], 440.0 * std::exp2(-9.0 / 12.0), 1e-9);
}

// Each edit_parameter sets bit n of a mask and keeps the latest value: indexes 2 and 4 give
// 0b10100 (20), and the repeated edit of 2 leaves one bit with the value 436. take_edit_requests
// returns the mask and clears it.
TEST(Shared, EditRequestsStoreTheValueAndSetTheBit) {
    Shared shared;
    shared.edit_parameter(2, 432.0);
    shared.edit_parameter(4, 0.0);
    shared.edit_parameter(2, 436.0);
    EXPECT_EQ(shared.pending_edit_requests(), 0b10100U);
    EXPECT_EQ(shared.edit_request(2), 436.0);
    EXPECT_EQ(shared.take_edit_requests(), 0b10100U);
    EXPECT_EQ(shared.pending_edit_requests(), 0U);
}

TEST(Shared, PublicationAppliesReferenceAndTransposeFromTheMailbox) {
    Shared shared;
    shared.set_parameter_value(2, 460.0);
    shared.set_parameter_value(3, -5.0);
    shared.set_parameter_value(3, NaN); // ignored: -5 stays
    // Frequencies follow reference · 2^((note − 69 + transpose) / 12); for note 69 that is 460 ·
    // 2^(−5/12) ≈ 344.6 Hz.
    const auto publication = shared.publication(0.005);
    for (int note : {0, 69, 127}) {
        EXPECT_NEAR(publication.frequencies[static_cast<std::size_t>(note)],
                    460.0 * std::exp2((note - 69 - 5) / 12.0), 1e-9);
    }
    // The snapshot takes the transpose from the mailbox's latest value, not from the project's
    // stored parameters.
    EXPECT_EQ(shared.snapshot().parameters.transpose, -5);
}

TEST(Shared, HostPositionChangeMorphsOverMeasuredCycleTime) {
    Shared shared;
    // The 500 is taken as the morph time in ms, matching the 100 × 5 ms counted below.
    ASSERT_TRUE(shared.restore_prepared(project_with({{0, edo(12)}, {1, edo(24)}}, 0, 500.0)).has_value());
    shared.set_parameter_value(0, 1.0);
    // The name switches at once, while the frequencies still start from the old 12 EDO table.
    auto publication = shared.publication(0.005); // starts the morph, nothing advanced yet
    EXPECT_NEAR(std::log2(publication.frequencies[0]), log_of_edo_note(12, 0), 1e-9);
    EXPECT_EQ(publication.name, "24 EDO");
    // After 99 more cycles (495 ms in total) the morph must still be running.
    for (int cycle = 0; cycle < 99; ++cycle) publication = shared.publication(0.005);
    // with_session runs the lambda under the session lock and returns its result.
    EXPECT_GT(shared.with_session([](harmel_core::Session& s) { return s.engine.morph_duration; }), 0.0);
    publication = shared.publication(0.005); // 100 × 5 ms = 500 ms
    EXPECT_EQ(shared.with_session([](harmel_core::Session& s) { return s.engine.morph_duration; }), 0.0);
    EXPECT_NEAR(std::log2(publication.frequencies[0]), log_of_edo_note(24, 0), 1e-9);
}

// A restore drops the 19 EDO append's history, the pending edit of index 0 and the latest
// reference of 470; the restored project's own parameters then become the mailbox base.
TEST(Shared, RestoreResetsLatestValuesAndEditRequestsAndHistory) {
    Shared shared;
    ASSERT_TRUE(shared.append_prepared(edo(19)).has_value());
    shared.set_parameter_value(2, 470.0);
    shared.edit_parameter(0, 1.0);
    auto validated = project_with({{0, edo(7, "Seven")}});
    validated.project.parameters.reference = 420.0;
    validated.project.parameters.enabled = false;
    ASSERT_TRUE(shared.restore_prepared(validated).has_value());
    EXPECT_EQ(shared.pending_edit_requests(), 0U);
    EXPECT_EQ(shared.history_labels().first, std::nullopt);
    const auto publication = shared.publication(0.005);
    EXPECT_EQ(publication.name, "Seven");
    EXPECT_FALSE(publication.enabled);
    EXPECT_NEAR(publication.frequencies[69], 420.0, 1e-9);
    EXPECT_EQ(shared.mailbox().base()[2], 420.0);
    // enabled = false is stored in the base as 0.0 at index 4.
    EXPECT_EQ(shared.mailbox().base()[4], 0.0);
    EXPECT_EQ(shared.snapshot().parameters.reference, 420.0);
}

TEST(Shared, SnapshotsCarryTheRetainedTuningWhileHolding) {
    Shared shared;
    ASSERT_TRUE(shared.restore_prepared(project_with({{0, edo(12)}, {2, edo(5)}}, 2)).has_value());
    // Position 1 is an empty slot, so the engine keeps sounding slot 2's 5 EDO, and the snapshot
    // records it as held_log (log2 frequencies) and held_name.
    shared.set_parameter_value(0, 1.0); // empty slot: hold 5 EDO
    const auto project = shared.snapshot();
    EXPECT_EQ(project.parameters.position, 1U);
    ASSERT_TRUE(project.held_log.has_value());
    EXPECT_NEAR((*project.held_log)[0], log_of_edo_note(5, 0), 1e-9);
    EXPECT_EQ(project.held_name, "5 EDO");

    const auto prepared = shared.prepared_snapshot();
    EXPECT_TRUE(prepared.scales[2].has_value());
    EXPECT_FALSE(prepared.scales[1].has_value());
    EXPECT_TRUE(shared.scale(2).has_value());
    EXPECT_FALSE(shared.scale(1).has_value());
    // Slot 99 lies outside the slots and gives nullopt, the same as an empty slot.
    EXPECT_FALSE(shared.scale(99).has_value());

    // Restoring that snapshot publishes exactly the retained table under the retained name.
    Shared restored;
    auto validated = harmel_core::ValidatedProject::create(project);
    ASSERT_TRUE(validated.has_value());
    ASSERT_TRUE(restored.restore_prepared(*validated).has_value());
    const auto publication = restored.publication(0.0);
    EXPECT_EQ(publication.name, "5 EDO");
    // Exact equality: the held table is published bit for bit as 2^held_log[i], not recomputed
    // from a scale.
    for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(publication.frequencies[i], std::exp2((*project.held_log)[i]));
}

TEST(Shared, AuditionReplacesThePublicationUntilStopped) {
    Shared shared;
    // Without auditioning turned on, the prepared scale is dropped and no audition scale exists.
    shared.audition_prepared(edo(19, "Preview"));
    EXPECT_FALSE(shared.audition_scale().has_value()); // not auditioning: dropped
    shared.set_auditioning(true);
    shared.audition_prepared(edo(19, "Preview"));
    shared.set_parameter_value(2, 450.0);
    shared.set_parameter_value(3, 2.0);
    auto publication = shared.publication(0.005);
    EXPECT_EQ(publication.name, "Preview");
    const auto scale = shared.audition_scale().value();
    // The audition table is scaled by the mailbox's reference and transpose: 450/440 × 2^(2/12) ≈
    // 1.148.
    EXPECT_DOUBLE_EQ(publication.frequencies[10],
                     scale.prepared().frequencies[10] * (450.0 / 440.0) * std::exp2(2.0 / 12.0));
    shared.stop_audition();
    EXPECT_FALSE(shared.auditioning());
    publication = shared.publication(0.005);
    EXPECT_EQ(publication.name, "12 EDO");
    // After stop the engine's 12 EDO returns, with the same parameters: 450 · 2^(2/12) ≈ 505.1 Hz.
    EXPECT_NEAR(publication.frequencies[69], 450.0 * std::exp2(2.0 / 12.0), 1e-9);
}

// The exception leaves with_session and poisons the lock; after that, restore, append and clear
// return this error string and change nothing, while snapshot still reads the project.
TEST(Shared, AFailureInsideTheSessionLockPoisonsRestoreAndSetOperations) {
    Shared shared;
    EXPECT_THROW(shared.with_session([](harmel_core::Session&) -> int { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    const auto before = shared.snapshot();
    const auto restored = shared.restore_prepared(project_with({{0, edo(7)}}));
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error(), "poisoned lock: another task failed inside");
    const auto appended = shared.append_prepared(edo(7));
    ASSERT_FALSE(appended.has_value());
    EXPECT_EQ(appended.error(), "poisoned lock: another task failed inside");
    EXPECT_EQ(shared.clear(0).error(), "poisoned lock: another task failed inside");
    EXPECT_EQ(shared.snapshot(), before);
}

TEST(Shared, ErrorSlotIsReplacedNotAppended) {
    Shared shared;
    shared.set_error("first");
    shared.set_error("second");
    EXPECT_EQ(shared.error(), "second");
}

// Before each test, the runtime is pointed at the MTS-ESP double through HARMEL_MTS_LIBRARY,
// MTS_DOUBLE_SHM is cleared and the double's recorded calls are reset; TearDown removes the
// variable so later tests do not load the double.
class RuntimeThread : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HARMEL_MTS_LIBRARY", MTS_DOUBLE_PATH, 1);
        unsetenv("MTS_DOUBLE_SHM");
        control_.reset();
    }
    void TearDown() override { unsetenv("HARMEL_MTS_LIBRARY"); }
    mts_double::Control control_{MTS_DOUBLE_PATH};
};

// Looks through /proc/self/task for a thread whose comm equals name; this is Linux-only, and the
// result is false when the directory cannot be opened.
bool thread_named(const char* name) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name) found = true;
    }
    closedir(tasks);
    return found;
}

// Shared::create gives a shared_ptr; the runtime thread holds its own copy until it exits, which
// the use_count check at the end relies on.
TEST_F(RuntimeThread, PublishesOnceForASteadyTuningAndDeregistersWhenStopped) {
    auto shared = Shared::create();
    control_.set_clients(2);
    auto thread = Shared::start(shared);
    ASSERT_TRUE(thread.has_value());
    // Active with the double's client count of 2 shows that the thread registered and read the
    // count.
    EXPECT_TRUE(eventually([&] { return shared->status() == harmel_core::StatusReport{MasterStatus::Active, 2}; }));
    EXPECT_TRUE(thread_named("harmel-mts"));
    // Many cycles: every cycle asks the client count while registered.
    EXPECT_TRUE(eventually([&] { return control_.count("MTS_GetNumClients") >= 40; }));
    // At least 40 client-count queries with only one tuning send show that a tuning that does not
    // change is not sent again.
    EXPECT_EQ(control_.count("MTS_SetNoteTunings"), 1U);
    EXPECT_EQ(control_.scale_name(), "12 EDO");

    // An automation change reaches the library within a cycle or two.
    shared->set_parameter_value(2, 432.0);
    // A new reference causes exactly one more send, with note 69 at 432 Hz.
    EXPECT_TRUE(eventually([&] { return std::abs(control_.frequencies()[69] - 432.0) < 1e-9; }));
    EXPECT_EQ(control_.count("MTS_SetNoteTunings"), 2U);

    const auto stop_started = std::chrono::steady_clock::now();
    shared->request_stop();
    thread->join();
    // The stop must wake the thread within 100 ms, and deregistration must be the last library
    // call.
    EXPECT_LT(std::chrono::steady_clock::now() - stop_started, std::chrono::milliseconds(100));
    EXPECT_EQ(control_.calls().back(), "MTS_DeregisterMaster()");
    EXPECT_EQ(shared.use_count(), 1); // the thread let go of its reference
}

// When the library path cannot be loaded, the status stays Unavailable; setting enabled (index 4)
// to 0 still moves it to Disabled, and the double records no calls at all.
TEST_F(RuntimeThread, MissingLibraryReportsUnavailable) {
    setenv("HARMEL_MTS_LIBRARY", "/nonexistent/libMTS.so", 1);
    auto shared = Shared::create();
    auto thread = Shared::start(shared);
    ASSERT_TRUE(thread.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(shared->status(), (harmel_core::StatusReport{MasterStatus::Unavailable, 0}));
    shared->set_parameter_value(4, 0.0);
    EXPECT_TRUE(eventually([&] { return shared->status().status == MasterStatus::Disabled; }));
    shared->request_stop();
    thread->join();
    EXPECT_EQ(control_.call_count(), 0U);
}

// The cycle is driven by hand against a Master over the double. With IPC reported and a master pid
// of 999999, the first cycle is Blocked and offers a reset.
TEST_F(RuntimeThread, CycleTakesTheResetRequestAndOffersResetWhenBlocked) {
    Shared shared;
    harmel_core::mts::Master master(harmel_core::mts::Native::load_from(MTS_DOUBLE_PATH));
    harmel_core::Publication publication;
    control_.set_has_ipc(1);
    control_.set_master_pid(999999);
    EXPECT_EQ(shared.cycle(master, publication, 0.005), MasterStatus::Blocked);
    EXPECT_TRUE(shared.reset_available());
    EXPECT_EQ(shared.status(), (harmel_core::StatusReport{MasterStatus::Blocked, 0}));
    // The queued reset makes the next cycle call MTS_Reinitialize once and become Active with the
    // double's 5 clients.
    shared.request_reset();
    control_.set_clients(5);
    EXPECT_EQ(shared.cycle(master, publication, 0.005), MasterStatus::Active);
    EXPECT_EQ(control_.count("MTS_Reinitialize"), 1U);
    EXPECT_FALSE(shared.reset_available());
    EXPECT_EQ(shared.status(), (harmel_core::StatusReport{MasterStatus::Active, 5}));
    EXPECT_EQ(shared.cycle(master, publication, 0.005), MasterStatus::Active);
    EXPECT_EQ(control_.count("MTS_Reinitialize"), 1U); // the request was taken once
}

// A scale whose mapping is cut short must filter notes 126 and 127, whether it is heard by
// audition or from slot 0; the default 12 EDO filters nothing.
TEST_F(RuntimeThread, CyclesPublishTheFilterOfWhatIsHeard) {
    // The audition and the engine each bring their own unmapped notes to the library's note filter.
    Shared shared;
    harmel_core::mts::Master master(harmel_core::mts::Native::load_from(MTS_DOUBLE_PATH));
    harmel_core::Publication publication;
    const auto short_top = runtime_test::mapped_edo(12, "Short", "0\n0\n125\n60\n69\n440\n0\n");
    std::array<bool, 128> top_two{};
    top_two[126] = top_two[127] = true;

    shared.cycle(master, publication, 0.005);
    EXPECT_EQ(control_.filtered(), (std::array<bool, 128>{}));
    shared.set_auditioning(true);
    shared.audition_prepared(short_top);
    shared.cycle(master, publication, 0.005);
    EXPECT_EQ(control_.filtered(), top_two);
    // The filtered top note still carries a frequency, the one that the prepared scale gives note
    // 125.
    EXPECT_EQ(control_.frequencies()[127], short_top.prepared().frequencies[125]);
    shared.stop_audition();
    shared.cycle(master, publication, 0.005);
    // Once the audition stops, the engine's default 12 EDO is heard again and the filter empties.
    EXPECT_EQ(control_.filtered(), (std::array<bool, 128>{}));

    ASSERT_TRUE(shared.assign_prepared(0, short_top).has_value());
    shared.cycle(master, publication, 0.005);
    EXPECT_EQ(control_.filtered(), top_two);
}

} // namespace
