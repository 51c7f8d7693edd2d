// The MTS-ESP master against the library double: what is called, in which order, and when.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "harmel_core/mts.hpp"
#include "mts_double_control.hpp"

// Passed to posix_spawn so the child inherits MTS_DOUBLE_SHM and opens the same shared memory as
// the test.
extern char** environ;

namespace {

using harmel_core::mts::Master;
using harmel_core::mts::MasterStatus;
using harmel_core::mts::Native;

// Equal-tempered table: reference * 2^((i - 69) / 12). Note 0 is 440 * 2^(-69/12) ≈ 8.1758 Hz and
// note 127 ≈ 12543.85 Hz. These are the first and last numbers in the logged MTS_SetNoteTunings
// entries, with 440 between them.
std::array<double, 128> edo12(double reference = 440.0) {
    std::array<double, 128> table{};
    for (int i = 0; i < 128; ++i) table[static_cast<std::size_t>(i)] = reference * std::exp2((i - 69) / 12.0);
    return table;
}

std::vector<std::string> registration_calls() {
    // Registration, in order: register with null, clear the note filter, then MTS_SetMultiChannel
    // with first argument 0 for each of channels 0..15.
    std::vector<std::string> calls{"MTS_RegisterMaster(null)", "MTS_ClearNoteFilter()"};
    for (int c = 0; c < 16; ++c) calls.push_back("MTS_SetMultiChannel(0," + std::to_string(c) + ")");
    return calls;
}

class MasterTest : public ::testing::Test {
protected:
    // The shared-memory name comes from the pid, so every test process gets its own instance of
    // the double. It is exported before reset() clears that instance's state and log.
    void SetUp() override {
        shm_name_ = "/harmel-mtsd-" + std::to_string(getpid());
        setenv("MTS_DOUBLE_SHM", shm_name_.c_str(), 1);
        control_.reset();
    }
    // Unlinks the shared memory so no state is left for later runs.
    void TearDown() override { control_.unlink_shared(); }

    std::vector<std::string> calls_since(std::size_t start) const {
        // Returns the calls logged after an index taken earlier with call_count().
        auto calls = control_.calls();
        return {calls.begin() + static_cast<std::ptrdiff_t>(start), calls.end()};
    }

    std::string shm_name_;
    mts_double::Control control_{MTS_DOUBLE_PATH};
};

TEST(NativeLoad, LibraryPathComesFromTheVariableEvenWhenEmpty) {
    // A null variable gives the default path. An empty value stays empty and is not replaced by
    // the default.
    EXPECT_EQ(harmel_core::mts::library_path(nullptr), "/usr/local/lib/libMTS.so");
    EXPECT_EQ(harmel_core::mts::library_path(""), "");
    EXPECT_EQ(harmel_core::mts::library_path("/opt/x/libMTS.so"), "/opt/x/libMTS.so");
}

TEST(NativeLoad, MissingOrIncompleteLibrariesAreUnavailableWithoutFallback) {
    struct Case {
        const char* path;
        bool loaded;
    };
    const Case cases[] = {
        {"/nonexistent/libMTS.so", false},
        {"", false},
        {MTS_DOUBLE_INCOMPLETE_PATH, false},
        {MTS_DOUBLE_MINIMAL_PATH, true},
        {MTS_DOUBLE_PATH, true},
    };
    for (const auto& c : cases) {
        // HARMEL_MTS_LIBRARY chooses the library. A missing file, an empty path and the incomplete
        // double all give an unloaded Native with null entry points.
        setenv("HARMEL_MTS_LIBRARY", c.path, 1);
        const Native native = Native::load();
        EXPECT_EQ(native.loaded(), c.loaded) << c.path;
        if (!c.loaded) {
            EXPECT_EQ(native.register_master, nullptr) << c.path;
        }
    }
    // Unset so later loads in this process are not steered to the last case.
    unsetenv("HARMEL_MTS_LIBRARY");
}

TEST(NativeLoad, OptionalEntryPointsMayBeAbsent) {
    const Native full = Native::load_from(MTS_DOUBLE_PATH);
    ASSERT_TRUE(full.loaded());
    EXPECT_NE(full.has_ipc, nullptr);
    EXPECT_NE(full.reinitialize, nullptr);
    EXPECT_NE(full.set_period_ratio, nullptr);
    EXPECT_NE(full.set_ref_key, nullptr);
    // The minimal double still loads with all optional entry points null. get_num_clients is
    // present, so it is not among the optional ones.
    const Native minimal = Native::load_from(MTS_DOUBLE_MINIMAL_PATH);
    ASSERT_TRUE(minimal.loaded());
    EXPECT_EQ(minimal.has_ipc, nullptr);
    EXPECT_EQ(minimal.reinitialize, nullptr);
    EXPECT_EQ(minimal.set_period_ratio, nullptr);
    EXPECT_EQ(minimal.set_map_size, nullptr);
    EXPECT_EQ(minimal.set_map_start_key, nullptr);
    EXPECT_EQ(minimal.set_ref_key, nullptr);
    EXPECT_EQ(minimal.filter_note, nullptr);
    EXPECT_NE(minimal.get_num_clients, nullptr);
    EXPECT_NE(full.filter_note, nullptr);
}

TEST_F(MasterTest, RegistersThenPublishesOnceForASteadyTuning) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    const auto table = edo12();
    // Arguments: enabled, frequency table, name, reset request, period ratio. The first update
    // checks for a master, registers, sets the map size, start key and reference key to -1, then
    // publishes tunings, name and period ratio.
    EXPECT_EQ(master.update_requested(true, table, "12 EDO", false, 2.0), MasterStatus::Active);

    std::vector<std::string> expected{"MTS_HasMaster()"};
    for (auto& call : registration_calls()) expected.push_back(call);
    expected.insert(expected.end(), {"MTS_SetMapSize(-1)", "MTS_SetMapStartKey(-1)", "MTS_SetRefKey(-1)",
                                     "MTS_SetNoteTunings(8.175798915643707,440,12543.853951415975)",
                                     "MTS_SetScaleName(12 EDO)", "MTS_SetPeriodRatio(2)"});
    EXPECT_EQ(control_.calls(), expected);

    // The master caches what it last published, so 500 identical updates produce no library calls.
    for (int cycle = 0; cycle < 500; ++cycle) {
        EXPECT_EQ(master.update_requested(true, table, "12 EDO", false, 2.0), MasterStatus::Active);
    }
    EXPECT_EQ(control_.calls(), expected);
    EXPECT_EQ(control_.count("MTS_SetNoteTunings"), 1U);
    EXPECT_EQ(control_.frequencies(), table);
    EXPECT_EQ(control_.scale_name(), "12 EDO");
    EXPECT_EQ(control_.period_ratio(), 2.0);
}

TEST_F(MasterTest, PublishesAgainWhenAnyPartOfTheTuningChanges) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    auto table = edo12();
    master.update_requested(true, table, "A", false, 2.0);
    const std::size_t start = control_.call_count();

    auto higher = table;
    // A one-ulp change to note 127 alone triggers a full republish.
    higher[127] = std::nextafter(higher[127], 1e9); // one ulp is a change
    master.update_requested(true, higher, "A", false, 2.0);
    master.update_requested(true, higher, "B", false, 2.0);
    master.update_requested(true, higher, "B", false, 3.0);
    master.update_requested(true, higher, "B", false, 3.0);
    // A change in frequencies, name or period ratio each republishes all three values. The final
    // repeated update writes nothing.
    EXPECT_EQ(calls_since(start),
              (std::vector<std::string>{"MTS_SetNoteTunings(8.175798915643707,440,12543.853951415977)",
                                        "MTS_SetScaleName(A)", "MTS_SetPeriodRatio(2)",
                                        "MTS_SetNoteTunings(8.175798915643707,440,12543.853951415977)",
                                        "MTS_SetScaleName(B)", "MTS_SetPeriodRatio(2)",
                                        "MTS_SetNoteTunings(8.175798915643707,440,12543.853951415977)",
                                        "MTS_SetScaleName(B)", "MTS_SetPeriodRatio(3)"}));
}

TEST_F(MasterTest, NulBytesInTheNameArePublishedAsSpaces) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    using namespace std::string_view_literals;
    // Each NUL byte is published as a space.
    master.update_requested(true, edo12(), "Bad\0Name\0"sv, false, 2.0);
    EXPECT_EQ(control_.scale_name(), "Bad Name ");
    // The cache keeps the original bytes: the same name is no change.
    const std::size_t start = control_.call_count();
    master.update_requested(true, edo12(), "Bad\0Name\0"sv, false, 2.0);
    EXPECT_EQ(control_.call_count(), start);
}

TEST_F(MasterTest, InvalidFrequenciesReportErrorAndKeepTheLastTuning) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    master.update_requested(true, edo12(), "A", false, 2.0);
    const std::size_t start = control_.call_count();
    const double bad_values[] = {0.0, -1.0, std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(), -0.0};
    // Zero, negative, infinite, NaN and -0.0 frequencies at note 5 each return Error, publish
    // nothing and leave the registration in place.
    for (double bad : bad_values) {
        auto table = edo12(432.0);
        table[5] = bad;
        EXPECT_EQ(master.update_requested(true, table, "B", false, 2.0), MasterStatus::Error) << bad;
    }
    EXPECT_EQ(control_.call_count(), start);
    EXPECT_TRUE(master.registered());
    EXPECT_EQ(control_.frequencies(), edo12());
    // Back to the cached tuning: still nothing to write.
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Active);
    EXPECT_EQ(control_.call_count(), start);
}

TEST_F(MasterTest, DisablingDeregistersAndEnablingPublishesAnew) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    master.update_requested(true, edo12(), "A", false, 2.0);
    std::size_t start = control_.call_count();
    // Disabling deregisters once, and a second disabled update makes no calls.
    EXPECT_EQ(master.update_requested(false, edo12(), "A", false, 2.0), MasterStatus::Disabled);
    EXPECT_EQ(master.update_requested(false, edo12(), "A", false, 2.0), MasterStatus::Disabled);
    EXPECT_EQ(calls_since(start), std::vector<std::string>{"MTS_DeregisterMaster()"});
    EXPECT_FALSE(master.registered());

    start = control_.call_count();
    // Re-enabling starts over with the master check and registration, and republishes even though
    // the tuning is unchanged.
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Active);
    EXPECT_EQ(control_.count("MTS_RegisterMaster"), 2U);
    EXPECT_EQ(control_.count("MTS_SetNoteTunings"), 2U);
    EXPECT_EQ(calls_since(start).front(), "MTS_HasMaster()");
}

TEST_F(MasterTest, UnavailableLibraryAndDisabledOutput) {
    // With an empty Native an enabled update is Unavailable, with or without a reset request.
    // Disabling still reports Disabled, no reset is offered and the client count is 0.
    Master master{Native{}};
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Unavailable);
    EXPECT_EQ(master.update_requested(true, edo12(), "A", true, 2.0), MasterStatus::Unavailable);
    EXPECT_EQ(master.update_requested(false, edo12(), "A", false, 2.0), MasterStatus::Disabled);
    EXPECT_FALSE(master.reset_available(MasterStatus::Blocked));
    EXPECT_EQ(master.client_count(), 0U);
}

TEST_F(MasterTest, ClientCountWhileRegisteredOnly) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    control_.set_clients(3);
    // The client count is asked of the library only while registered: before that it is 0 and no
    // query is made.
    EXPECT_EQ(master.client_count(), 0U);
    EXPECT_EQ(control_.count("MTS_GetNumClients"), 0U);
    master.update_requested(true, edo12(), "A", false, 2.0);
    EXPECT_EQ(master.client_count(), 3U);
    control_.set_clients(-4);
    // A negative count from the library is reported as 0.
    EXPECT_EQ(master.client_count(), 0U);
}

TEST_F(MasterTest, DroppingTheMasterDeregisters) {
    {
        Master master(Native::load_from(MTS_DOUBLE_PATH));
        master.update_requested(true, edo12(), "A", false, 2.0);
        EXPECT_EQ(control_.master_pid(), getpid());
    }
    // Destroying a registered master deregisters it and clears the pid in shared memory.
    EXPECT_EQ(control_.calls().back(), "MTS_DeregisterMaster()");
    EXPECT_EQ(control_.master_pid(), 0);
    {
        Master never_registered(Native::load_from(MTS_DOUBLE_PATH));
    }
    // A master that never registered makes no deregister call when destroyed.
    EXPECT_EQ(control_.count("MTS_DeregisterMaster"), 1U);
}

TEST_F(MasterTest, SecondInstanceInTheProcessWaitsForTheFirst) {
    Master first(Native::load_from(MTS_DOUBLE_PATH));
    Master second(Native::load_from(MTS_DOUBLE_PATH));
    EXPECT_EQ(first.update_requested(true, edo12(), "First", false, 2.0), MasterStatus::Active);
    for (int cycle = 0; cycle < 3; ++cycle) {
        // While the first instance holds registration, the second stays Blocked and never attempts
        // its own registration.
        EXPECT_EQ(second.update_requested(true, edo12(432.0), "Second", false, 2.0), MasterStatus::Blocked);
    }
    EXPECT_EQ(control_.count("MTS_RegisterMaster"), 1U);
    EXPECT_EQ(first.update_requested(false, edo12(), "First", false, 2.0), MasterStatus::Disabled);
    // Once the first disables, the second registers and publishes its own table and name.
    EXPECT_EQ(second.update_requested(true, edo12(432.0), "Second", false, 2.0), MasterStatus::Active);
    EXPECT_EQ(control_.scale_name(), "Second");
    EXPECT_EQ(control_.frequencies(), edo12(432.0));
}

TEST_F(MasterTest, WithoutOptionalFunctionsNothingOptionalIsCalled) {
    mts_double::Control minimal(MTS_DOUBLE_MINIMAL_PATH);
    minimal.reset();
    Master master(Native::load_from(MTS_DOUBLE_MINIMAL_PATH));
    // A foreign pid makes the library report a master. Without the IPC and reinitialize entry
    // points the reset request is not attempted, so HasMaster is the only call.
    minimal.set_master_pid(12345); // another master
    EXPECT_EQ(master.update_requested(true, edo12(), "A", true, 2.0), MasterStatus::Blocked);
    EXPECT_FALSE(master.reset_available(MasterStatus::Blocked));
    EXPECT_EQ(minimal.calls(), std::vector<std::string>{"MTS_HasMaster()"});

    minimal.set_master_pid(0);
    minimal.reset();
    // On the minimal library registration skips the -1 map calls and the period ratio. The
    // double's period ratio stays NaN because it was never set.
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Active);
    std::vector<std::string> expected{"MTS_HasMaster()"};
    for (auto& call : registration_calls()) expected.push_back(call);
    expected.insert(expected.end(), {"MTS_SetNoteTunings(8.175798915643707,440,12543.853951415975)",
                                     "MTS_SetScaleName(A)"});
    EXPECT_EQ(minimal.calls(), expected);
    EXPECT_TRUE(std::isnan(minimal.period_ratio()));
}

TEST_F(MasterTest, NoteFilterFollowsTheUnmappedNotes) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    using harmel_core::mts::ALL_MAPPED;
    using harmel_core::mts::NoteMask;
    // Turns a mapped mask into the filtered mask the double records: a note is filtered exactly
    // when it is unmapped.
    const auto filtered_of = [](NoteMask mapped) {
        std::array<bool, 128> out{};
        for (std::size_t i = 0; i < 128; ++i)
            out[i] = !mapped[i];
        return out;
    };
    NoteMask black_keys = ALL_MAPPED;
    // True only for pitch classes 1, 3, 6, 8 and 10. The 128 notes are ten full octaves plus
    // classes 0..7, giving 5*10 + 3 = 53 mapped notes and 75 unmapped ones.
    for (std::size_t m = 0; m < 128; ++m) {
        const std::size_t key = m % 12;
        black_keys[m] = key == 1 || key == 3 || key == 6 || key == 8 || key == 10;
    }
    NoteMask top_missing = ALL_MAPPED;
    top_missing[127] = false;

    // Without unmapped notes the filter stays as registration cleared it: no FilterNote at all.
    master.update_requested(true, edo12(), "A", false, 2.0, ALL_MAPPED);
    EXPECT_EQ(control_.count("MTS_FilterNote"), 0U);
    EXPECT_EQ(control_.filtered(), filtered_of(ALL_MAPPED));

    // A new filter clears the old one, then filters exactly the unmapped notes on every channel; a steady
    // filter is not written again, and a filter change alone is written without the frequencies.
    std::size_t start = control_.call_count();
    // A single unmapped note gives one FilterNote call, after the old filter is cleared.
    master.update_requested(true, edo12(), "A", false, 2.0, top_missing);
    EXPECT_EQ(calls_since(start),
              (std::vector<std::string>{"MTS_ClearNoteFilter()", "MTS_FilterNote(1,127,-1)"}));
    start = control_.call_count();
    master.update_requested(true, edo12(), "A", false, 2.0, top_missing);
    EXPECT_EQ(control_.call_count(), start);

    // Frequencies, name and filter change together. The total FilterNote count is the 1 from
    // top_missing plus the 75 unmapped notes here.
    master.update_requested(true, edo12(432.0), "Slendro", false, 2.0, black_keys);
    EXPECT_EQ(control_.filtered(), filtered_of(black_keys));
    EXPECT_EQ(control_.count("MTS_FilterNote"), 1U + 75U); // 53 of notes 0..127 are black keys
    EXPECT_EQ(control_.frequencies(), edo12(432.0));

    start = control_.call_count();
    master.update_requested(true, edo12(432.0), "Slendro", false, 2.0, ALL_MAPPED);
    // With frequencies and name unchanged, going back to all-mapped only clears the filter.
    EXPECT_EQ(calls_since(start), std::vector<std::string>{"MTS_ClearNoteFilter()"});
    EXPECT_EQ(control_.filtered(), filtered_of(ALL_MAPPED));

    // Registering anew (after disabling) clears the library's filter, so the filter is written again.
    master.update_requested(true, edo12(), "A", false, 2.0, top_missing);
    master.update_requested(false, edo12(), "A", false, 2.0, top_missing);
    // Wipes the double's state and log, so the next check sees only the fresh registration.
    control_.reset();
    master.update_requested(true, edo12(), "A", false, 2.0, top_missing);
    EXPECT_EQ(control_.filtered(), filtered_of(top_missing));
    EXPECT_EQ(control_.calls().back(), "MTS_FilterNote(1,127,-1)");
}

TEST_F(MasterTest, WithoutFilterNoteOnlyFrequenciesArePublished) {
    mts_double::Control minimal(MTS_DOUBLE_MINIMAL_PATH);
    minimal.reset();
    Master master(Native::load_from(MTS_DOUBLE_MINIMAL_PATH));
    harmel_core::mts::NoteMask mapped = harmel_core::mts::ALL_MAPPED;
    mapped[0] = false;
    // Note 0 is unmapped, but without filter_note no filter call can be made.
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0, mapped), MasterStatus::Active);
    const std::size_t start = minimal.call_count();
    mapped[1] = false;
    // A change to the mask alone causes no calls, because only frequencies can be published.
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0, mapped), MasterStatus::Active);
    EXPECT_EQ(minimal.call_count(), start);
    EXPECT_EQ(minimal.count("MTS_ClearNoteFilter"), 1U); // registration's only
    EXPECT_EQ(minimal.frequencies(), edo12());
}

TEST_F(MasterTest, ResetRequestWhileRegisteredIsIgnored) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    master.update_requested(true, edo12(), "A", false, 2.0);
    const std::size_t start = control_.call_count();
    // A reset request while registered is ignored and makes no calls.
    EXPECT_EQ(master.update_requested(true, edo12(), "A", true, 2.0), MasterStatus::Active);
    EXPECT_EQ(control_.call_count(), start);
}

TEST_F(MasterTest, ResetIsOnlyOfferedWithIpcAndAMaster) {
    Master master(Native::load_from(MTS_DOUBLE_PATH));
    control_.set_master_pid(4242);
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Blocked);
    // A reset is offered only when the status is Blocked and the library reports IPC. Setting
    // has_ipc to 0 withdraws it.
    EXPECT_TRUE(master.reset_available(MasterStatus::Blocked));
    EXPECT_FALSE(master.reset_available(MasterStatus::Active));
    control_.set_has_ipc(0);
    EXPECT_FALSE(master.reset_available(MasterStatus::Blocked));
    // Without IPC the reset request calls HasIPC once and nothing else of the reset.
    const std::size_t start = control_.call_count();
    EXPECT_EQ(master.update_requested(true, edo12(), "A", true, 2.0), MasterStatus::Blocked);
    EXPECT_EQ(calls_since(start), (std::vector<std::string>{"MTS_HasIPC()", "MTS_HasMaster()"}));
}

// A master registered by another process, through the double's shared memory.
class ForeignMaster {
public:
    // Spawns the double's master program with a mode. The child's stdin reads from one pipe and
    // its stdout writes to another, and the parent closes the child's ends.
    explicit ForeignMaster(const char* mode) {
        int to_child[2];
        int from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        char program[] = MTS_DOUBLE_MASTER_PATH;
        std::string mode_text = mode;
        char* argv[] = {program, mode_text.data(), nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        char line[32] = {};
        std::size_t got = 0;
        // Reads until the 11 bytes of "registered\n" have arrived or the pipe ends. The buffer
        // leaves room for a terminating zero.
        while (got < 11) {
            const ssize_t n = read(from_child[0], line + got, sizeof line - 1 - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        close(from_child[0]);
        // Ready only when exactly that line arrived. A shorter, longer or failed read leaves the
        // object not ready.
        ready_ = std::string(line, got) == "registered\n";
    }
    ~ForeignMaster() { finish(); }

    bool ready() const { return ready_; }
    // Closes its input: a holding master deregisters and exits; returns its exit status.
    int finish() {
        // Closing the child's input is the signal for it to finish.
        if (input_ >= 0) close(std::exchange(input_, -1));
        // After the first wait pid_ is 0, so later calls, including the destructor's, return the
        // stored status without waiting again.
        if (pid_ <= 0) return status_;
        int status = 0;
        waitpid(std::exchange(pid_, 0), &status, 0);
        // An abnormal exit is reported as -1.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int status_ = -1;
    bool ready_ = false;
};

TEST_F(MasterTest, MasterHeldByAnotherProcessBlocksUntilItLeaves) {
    ForeignMaster other("hold");
    ASSERT_TRUE(other.ready());
    // The double records the child's pid as the master.
    EXPECT_EQ(control_.master_pid(), other.pid());

    Master master(Native::load_from(MTS_DOUBLE_PATH));
    for (int cycle = 0; cycle < 3; ++cycle) {
        EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Blocked);
    }
    EXPECT_TRUE(master.reset_available(MasterStatus::Blocked));
    EXPECT_EQ(control_.count("MTS_RegisterMaster"), 0U);

    // After the holding child exits with status 0, the next update registers this process.
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Active);
    EXPECT_EQ(control_.master_pid(), getpid());
}

TEST_F(MasterTest, StaleMasterOfACrashedProcessIsClearedByAReset) {
    ForeignMaster crashed("stale");
    ASSERT_TRUE(crashed.ready());
    EXPECT_EQ(crashed.finish(), 0);
    // The child in stale mode exits without deregistering, so its pid remains as master.
    ASSERT_NE(control_.master_pid(), 0); // still registered: it never deregistered

    Master master(Native::load_from(MTS_DOUBLE_PATH));
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Blocked);
    EXPECT_EQ(master.update_requested(true, edo12(), "A", false, 2.0), MasterStatus::Blocked);
    ASSERT_TRUE(master.reset_available(MasterStatus::Blocked));

    const std::size_t start = control_.call_count();
    // The reset asks HasIPC and HasMaster, asks HasIPC again, then Reinitialize clears the stale
    // master. A second HasMaster check is followed by registration.
    EXPECT_EQ(master.update_requested(true, edo12(), "A", true, 2.0), MasterStatus::Active);
    auto calls = calls_since(start);
    ASSERT_GE(calls.size(), 6U);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6),
              (std::vector<std::string>{"MTS_HasIPC()", "MTS_HasMaster()", "MTS_HasIPC()", "MTS_Reinitialize()",
                                        "MTS_HasMaster()", "MTS_RegisterMaster(null)"}));
    EXPECT_EQ(control_.master_pid(), getpid());
    // Once registered, a reset is no longer offered.
    EXPECT_FALSE(master.reset_available(MasterStatus::Active));
}

} // namespace
