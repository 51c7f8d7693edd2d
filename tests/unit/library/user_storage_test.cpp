/*
 * Tests the user storage helpers. It checks how config and data folders are found, either from an
 * injected environment lookup or from the process environment. It checks how OS error numbers
 * become text. It also checks atomic_write: the folder chain is created, content is replaced
 * whole, and a failure reports the OS error text and leaves no temporary beside the target. A
 * writer killed with SIGKILL must never leave a partial target. Tests that set a resource limit or
 * kill a writer do so in a forked child, so the test process is unaffected.
 */
#include <velto_plugin/user_storage.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_home.hpp"

namespace us = velto_plugin::user_storage;
namespace fs = std::filesystem;
using harmel_test::count_temporaries;
using harmel_test::read_file;
using harmel_test::TempHome;

namespace {

// The map is moved into the lambda, so the lookup owns its values and can outlive the call. A name
// that is absent yields nullopt, which counts as unset. That differs from a name set to an empty
// string, as in the "empty xdg ignored" case.
us::EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        if (auto it = values.find(name); it != values.end()) return it->second;
        return std::nullopt;
    };
}

} // namespace

TEST(StorageLocations, FollowTheEnvironment) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> env;
        us::HomeKind kind;
        const char* expected_storage_home;
    };
    // An XDG variable is used only when it is absolute and non-empty. Otherwise the base is HOME,
    // then USERPROFILE, then ".", followed by .config or .local/share and the product folder. For
    // example, HOME=/home/u with XDG_CONFIG_HOME=relative/dir gives
    // /home/u/.config/veltoaudio/harmel.
    const Case cases[] = {
        {"home only, config", {{"HOME", "/home/u"}}, us::HomeKind::Config, "/home/u/.config/veltoaudio/harmel"},
        {"home only, data", {{"HOME", "/home/u"}}, us::HomeKind::Data, "/home/u/.local/share/veltoaudio/harmel"},
        {"absolute xdg config", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}, us::HomeKind::Config,
         "/cfg/veltoaudio/harmel"},
        {"absolute xdg data", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/dat"}}, us::HomeKind::Data,
         "/dat/veltoaudio/harmel"},
        {"relative xdg ignored", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative/dir"}}, us::HomeKind::Config,
         "/home/u/.config/veltoaudio/harmel"},
        {"empty xdg ignored", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}}, us::HomeKind::Data,
         "/home/u/.local/share/veltoaudio/harmel"},
        {"userprofile fallback", {{"USERPROFILE", "/profile"}}, us::HomeKind::Config,
         "/profile/.config/veltoaudio/harmel"},
        {"home wins over userprofile", {{"HOME", "/h"}, {"USERPROFILE", "/profile"}}, us::HomeKind::Data,
         "/h/.local/share/veltoaudio/harmel"},
        {"nothing set", {}, us::HomeKind::Config, "./.config/veltoaudio/harmel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(us::storage_home(c.kind, env_of(c.env)).string(), c.expected_storage_home) << c.label;
    }
    // With nothing set the base is ".", so a file joined onto it stays a relative path beginning
    // "./".
    EXPECT_EQ((us::storage_home(us::HomeKind::Config, env_of({})) / "preferences.json").string(),
              "./.config/veltoaudio/harmel/preferences.json");
}

TEST(StorageLocations, ProductFolderIsLowercased) {
    EXPECT_EQ(us::product_relative_dir("Harmel").string(), "veltoaudio/harmel");
    // Lowercasing is not limited to ASCII: É and Ω become é and ω, and the space is kept.
    EXPECT_EQ(us::product_relative_dir("ÉTUDE Ω").string(), "veltoaudio/étude ω");
}

TEST(StorageLocations, ProcessEnvironmentIsTheDefault) {
    TempHome home;
    // Without a lookup the process environment is read, and TempHome has pointed it at its root's
    // config and data folders. platform_home stops at that base, without the product folder.
    EXPECT_EQ(us::storage_home(us::HomeKind::Config), home.root() / "config/veltoaudio/harmel");
    EXPECT_EQ(us::platform_home(us::HomeKind::Data), home.root() / "data");
}

TEST(OsErrorText, DescriptionAndNumber) {
    // The text is the system description followed by "(os error N)"; here N is ENOENT's value, 2.
    EXPECT_EQ(us::os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(AtomicWrite, CreatesFolderChainAndReplacesContent) {
    TempHome home;
    fs::path target = home.root() / "a/b/c/file.json";
    ASSERT_TRUE(us::atomic_write(target, "first"));
    EXPECT_EQ(read_file(target), "first");
    // The 7-byte content has a NUL inside it and must be written in full, not cut at the NUL.
    ASSERT_TRUE(us::atomic_write(target, std::string("sec\0ond", 7)));
    EXPECT_EQ(read_file(target), std::string("sec\0ond", 7));
    EXPECT_EQ(count_temporaries(target.parent_path()), 0);
    // Empty content still replaces the file, leaving it with size 0.
    ASSERT_TRUE(us::atomic_write(target, ""));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(AtomicWrite, BareFileNameWritesInCurrentFolder) {
    TempHome home;
    fs::path previous = fs::current_path();
    fs::current_path(home.root());
    // A bare name has an empty parent, which must mean the current folder. The previous folder is
    // restored before the ASSERT, which could otherwise return while the process is still inside
    // the temporary root.
    auto result = us::atomic_write("bare.txt", "here");
    fs::current_path(previous);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(home.root() / "bare.txt"), "here");
}

TEST(AtomicWrite, RootHasNoParent) {
    // Both "/" and "" have no parent folder to hold a temporary, so both are rejected with the
    // same text.
    for (const char* path : {"/", ""}) {
        auto result = us::atomic_write(path, "x");
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error(), "Path has no parent");
    }
}

TEST(AtomicWrite, FailuresLeaveNoTemporary) {
    TempHome home;
    // Rename over a non-empty folder fails after the temporary was written.
    fs::path folder_target = home.root() / "w/target";
    fs::create_directories(folder_target / "inside");
    auto rename_failure = us::atomic_write(folder_target, "data");
    ASSERT_FALSE(rename_failure);
    EXPECT_EQ(rename_failure.error(), us::os_error_text(EISDIR));
    // Temporaries are counted in "w", beside the target, not inside the target folder.
    EXPECT_EQ(count_temporaries(home.root() / "w"), 0);

    // The parent is a file: the folder chain cannot be made.
    harmel_test::write_file(home.root() / "plain", "x");
    auto parent_failure = us::atomic_write(home.root() / "plain/child.json", "data");
    ASSERT_FALSE(parent_failure);
    // Making a folder chain through a regular file fails with EEXIST.
    EXPECT_EQ(parent_failure.error(), us::os_error_text(EEXIST));

    // A write that exceeds the file size limit fails in write(); checked in a child so the limit
    // does not leak into this process.
    fs::path limited = home.root() / "limited/file.bin";
    fs::create_directories(limited.parent_path());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ is ignored so that going past the limit makes write() fail with EFBIG instead of
        // killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 1024 bytes, so the 4096-byte content cannot fit.
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = us::atomic_write(limited, std::string(4096, 'x'));
        // The child reports through its exit code, because its gtest checks would not reach the
        // parent; 0 means the expected EFBIG failure.
        bool expected = !result && result.error() == us::os_error_text(EFBIG);
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that died from a signal, for example SIGXFSZ, does not count as a normal exit and
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The target did not exist before, and a failed write must not create it.
    EXPECT_FALSE(fs::exists(limited));
    EXPECT_EQ(count_temporaries(limited.parent_path()), 0);
}

// A writer killed at any moment leaves the target either wholly old or wholly new.
TEST(AtomicWrite, SurvivesSigkillAtRandomMoments) {
    TempHome home;
    fs::path target = home.root() / "crash/prefs.json";
    // The two versions differ in size (48 KiB against 80 KiB + 7 bytes), so a torn or mixed file
    // matches neither.
    const std::string old_content(48 * 1024, 'o');
    const std::string new_content(80 * 1024 + 7, 'n');
    ASSERT_TRUE(us::atomic_write(target, old_content));

    // The fixed seed makes the sequence of kill delays the same on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    constexpr int KILLS = 300;
    int killed = 0;
    int saw_new = 0;
    for (int round = 0; round < KILLS; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child alternates new and old content without end until it is killed, so the kill
        // lands at an arbitrary point inside a write.
        if (child == 0) {
            for (unsigned i = 0;; ++i) {
                (void)us::atomic_write(target, (i % 2 == 0) ? new_content : old_content);
            }
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killed;
        // After each kill the target must equal one whole version.
        std::string content = read_file(target);
        ASSERT_TRUE(content == old_content || content == new_content)
            << "round " << round << ": " << content.size() << " bytes";
        if (content == new_content) ++saw_new;
    }
    // Every child must have died from SIGKILL, not exited or crashed some other way.
    EXPECT_EQ(killed, KILLS);
    // At least one round must end on the new content, which shows that writes complete between
    // kills.
    EXPECT_GT(saw_new, 0);
    // Leftover temporaries are only printed, not asserted, because SIGKILL runs no cleanup in the
    // writer.
    std::printf("[ crash    ] %d writers killed with SIGKILL; target ended new %d times, %d temporaries left\n",
                killed, saw_new, count_temporaries(target.parent_path()));
}
