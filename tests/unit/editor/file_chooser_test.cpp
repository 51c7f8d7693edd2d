// The file chooser against fake zenity and kdialog programs, which are the only programs on PATH.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "editor/file_chooser.hpp"

namespace {

using namespace harmel::editor;
namespace fs = std::filesystem;

// A missing file yields an empty string. The /proc poll at 342 reads that as the process being
// gone.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FakeChoosers : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so concurrent test processes and
        // tests never share fakes.
        dir = fs::temp_directory_path() /
              ("harmel-chooser-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        // When PATH is unset, saved_path stays empty, and TearDown sets PATH to an empty string.
        if (const char* path = std::getenv("PATH")) saved_path = path;
        ::setenv("PATH", (dir / "bin").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
    }
    // A program that records its arguments, one per line, then runs `body` (a /bin/sh script).
    void fake(const std::string& name, const std::string& body, bool executable = true) {
        const fs::path file = dir / "bin" / name;
        std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / (name + ".args")).string()
                            << "'\n" << body << "\n";
        // Passing executable = false leaves the script readable but not runnable, which counts as
        // a program that cannot start.
        fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string args(const std::string& name) { return read_file(dir / (name + ".args")); }

    fs::path dir;
    std::string saved_path;
    // The control is shared with the chooser. cancel() can come before a call or from another
    // thread during one.
    ChooserControl control;
};

// The exact arguments zenity receives, one per line, each ending in a newline as the fake writes
// them.
constexpr const char* ZENITY_ARGS =
    "--file-selection\n--title=Velto Harmel \xE2\x80\x94 Add Scale\n--file-filter=Scala scales and AnaMark tunings | *.scl *.SCL *.tun *.TUN\n";
// kdialog gets "." as its starting folder and its filter as patterns, then "|", then the label.
constexpr const char* KDIALOG_ARGS = "--getopenfilename\n.\n*.scl *.SCL *.tun *.TUN|Scala scales and AnaMark tunings\n";

TEST_F(FakeChoosers, ZenityOutcomes) {
    struct Case {
        const char* name;
        const char* body;
        std::optional<std::string> path;  // the chosen path
        std::optional<std::string> error; // else this error (neither: no choice)
    };
    // Exit 0 with non-blank output is a choice, with surrounding whitespace trimmed. Exit 1 is a
    // cancel even after printing, and blank output is no choice. Any other exit code, or death by
    // signal, is DIALOG_FAILED. In "/ab\377c.scl" the bad byte sits at index 3, after "/", "a" and
    // "b".
    const Case cases[] = {
        {"chosen path, trimmed", "printf '  /home/me/scales/a b.scl\\n'; exit 0", "/home/me/scales/a b.scl", {}},
        {"cancelled", "exit 1", {}, {}},
        {"cancelled after printing", "printf '/x.scl\\n'; exit 1", {}, {}},
        {"empty output", "printf ' \\n'; exit 0", {}, {}},
        {"failed", "exit 5", {}, DIALOG_FAILED},
        {"killed by a signal", "kill -KILL $$", {}, DIALOG_FAILED},
        {"not UTF-8", "printf '/ab\\377c.scl\\n'; exit 0", {}, "invalid utf-8 sequence of 1 bytes from index 3"},
        {"truncated UTF-8", "printf '/ab\\342\\202'; exit 0", {}, "incomplete utf-8 byte sequence from index 3"},
    };
    // kdialog would answer if it were run, so any kdialog.args file proves it ran.
    fake("kdialog", "printf '/kdialog.scl\\n'");
    for (const Case& c : cases) {
        // Rewriting zenity each case also rewrites its args file on the next run.
        fake("zenity", c.body);
        const auto chosen = choose_scale_file(control);
        // The result is an expected: either an error text, or a value holding an optional chosen
        // path, which is empty on cancel.
        if (c.error) {
            ASSERT_FALSE(chosen.has_value()) << c.name;
            EXPECT_EQ(chosen.error(), *c.error) << c.name;
        } else {
            ASSERT_TRUE(chosen.has_value()) << c.name << ": " << chosen.error();
            EXPECT_EQ(chosen->has_value(), c.path.has_value()) << c.name;
            if (c.path && *chosen) {
                EXPECT_EQ(chosen->value(), fs::path(*c.path)) << c.name;
            }
        }
        EXPECT_EQ(args("zenity"), ZENITY_ARGS) << c.name;
        EXPECT_FALSE(fs::exists(dir / "kdialog.args")) << c.name << ": kdialog runs only when zenity cannot start";
    }
}

TEST_F(FakeChoosers, KdialogOnlyWhenZenityCannotStart) {
    fake("kdialog", "printf '/home/me/k.scl\\n'; exit 0");
    // Absent, then present but not executable: both mean zenity cannot be started.
    for (bool zenity_file : {false, true}) {
        // The second pass adds a zenity that exists but is not executable, and kdialog must still
        // be the one used.
        if (zenity_file) fake("zenity", "printf '/zenity.scl\\n'", false);
        const auto chosen = choose_scale_file(control);
        ASSERT_TRUE(chosen.has_value()) << chosen.error();
        ASSERT_TRUE(chosen->has_value());
        EXPECT_EQ(chosen->value(), fs::path("/home/me/k.scl"));
        EXPECT_EQ(args("kdialog"), KDIALOG_ARGS);
    }
    // A kdialog exit code of 1 is a cancel: a value with no path, not an error.
    fake("kdialog", "exit 1");
    const auto cancelled = choose_scale_file(control);
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->has_value());
}

TEST_F(FakeChoosers, NeitherProgramGivesTheUnavailableText) {
    // With nothing on PATH, neither program starts, which is reported as DIALOG_UNAVAILABLE rather
    // than as a cancel.
    const auto chosen = choose_scale_file(control);
    ASSERT_FALSE(chosen.has_value());
    EXPECT_EQ(chosen.error(), DIALOG_UNAVAILABLE);
}

TEST_F(FakeChoosers, CancellingEndsTheChooserAndTheProgramsItStarted) {
    // The chooser's own child keeps the output pipe open: only ending the whole group ends the read.
    fake("zenity", "/bin/sleep 30 & echo $! > '" + (dir / "sleep.pid").string() + "'; wait; printf '/late.scl\\n'");
    // Empty until the worker returns, so the checks can tell that the call finished.
    std::optional<std::expected<std::optional<fs::path>, std::string>> result;
    std::thread worker([&] { result = choose_scale_file(control); });
    // The pid file is created before its text is written, so the wait also needs it to be
    // non-empty.
    while (!fs::exists(dir / "sleep.pid") || read_file(dir / "sleep.pid").empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto started = std::chrono::steady_clock::now();
    // Cancels from the test thread while the worker is blocked reading the dialog's output.
    control.cancel();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    // A cancelled dialog reports DIALOG_FAILED, not a plain cancel.
    EXPECT_EQ(result->error(), DIALOG_FAILED);
    const pid_t sleeper = std::stoi(read_file(dir / "sleep.pid"));
    // Polls for up to 200 × 5 ms, about one second. An empty read means the process no longer
    // exists, and ") Z" in the stat line marks a zombie whose reaper has not collected it.
    for (int i = 0; i < 200; ++i) {
        const std::string stat = read_file("/proc/" + std::to_string(sleeper) + "/stat");
        if (stat.empty() || stat.find(") Z") != std::string::npos) return; // gone or only awaiting its reaper
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the chooser's child still runs";
}

TEST_F(FakeChoosers, ACancelledControlStartsNothing) {
    fake("zenity", "printf '/z.scl\\n'");
    fake("kdialog", "printf '/k.scl\\n'");
    // Cancelling before the call must keep either program from starting. The call then reports
    // DIALOG_UNAVAILABLE.
    control.cancel();
    const auto chosen = choose_scale_file(control);
    EXPECT_FALSE(fs::exists(dir / "zenity.args"));
    EXPECT_FALSE(fs::exists(dir / "kdialog.args"));
    ASSERT_FALSE(chosen.has_value());
    EXPECT_EQ(chosen.error(), DIALOG_UNAVAILABLE);
}

TEST(Utf8Error, MatchesTheDecodersRules) {
    struct Case {
        std::string bytes;
        std::optional<std::string> error;
    };
    // Overlong forms, surrogates and values past U+10FFFF are reported as 1 byte at the lead.
    // Where a sequence breaks at a later byte, the count is how many bytes were read before the
    // break, for example 3 from index 2. A sequence cut off by the end of the input is
    // "incomplete".
    const Case cases[] = {
        {"plain /a.scl", std::nullopt},
        {"\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB5", std::nullopt},
        {"a\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
        {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},       // overlong lead
        {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},   // overlong three-byte
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},   // surrogate
        {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"ab\xF0\x9F\x8Ex", "invalid utf-8 sequence of 3 bytes from index 2"},
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"}, // beyond U+10FFFF
        {"\xF0\x9F\x8E", "incomplete utf-8 byte sequence from index 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_error(c.bytes), c.error) << c.bytes;
}

} // namespace
