// The desktop opener against a fake xdg-open first on PATH: it records its arguments and then waits
// until the test lets it finish, so the test sees whether the caller waited for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/desktop_open.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* FAKE_OPENER = R"(#!/bin/sh
dir=$(dirname "$0")
for a in "$@"; do printf '%s\000' "$a"; done > "$dir/args.tmp"
mv "$dir/args.tmp" "$dir/args"
while [ -e "$dir/hold" ]; do sleep 0.02; done
: > "$dir/finished"
)";

bool wait_for(const fs::path& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> recorded_arguments(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0'))
        arguments.push_back(argument);
    return arguments;
}

// Children of this process that have not been reaped (running or zombie); ECHILD means none.
bool has_children() {
    errno = 0;
    const pid_t pid = waitpid(-1, nullptr, WNOHANG);
    return !(pid < 0 && errno == ECHILD);
}

class DesktopOpen : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("harmel-opener-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        if (const char* path = std::getenv("PATH")) old_path = path;
        ASSERT_FALSE(has_children());
    }
    void TearDown() override {
        fs::remove(dir / "bin" / "hold");
        // The fake ends on its own once released; wait so its folder can go.
        wait_for(dir / "bin" / "finished", std::chrono::seconds(5));
        setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    void install_fake() {
        const fs::path fake = dir / "bin" / "xdg-open";
        std::ofstream(fake) << FAKE_OPENER;
        fs::permissions(fake, fs::perms::owner_all);
        std::ofstream(dir / "bin" / "hold") << "";
        setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
    }

    fs::path dir;
    std::string old_path;
};

TEST_F(DesktopOpen, ReturnsWhileTheOpenerRunsAndLeavesNoChild) {
    install_fake();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(harmel::editor::open_with_desktop("https://en.wikipedia.org/wiki/Equal_temperament"));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(has_children()); // the intermediate was reaped, the opener is not our child

    ASSERT_TRUE(wait_for(dir / "bin" / "args", std::chrono::seconds(5))) << "the fake opener never ran";
    EXPECT_EQ(recorded_arguments(dir / "bin" / "args"),
              std::vector<std::string>{"https://en.wikipedia.org/wiki/Equal_temperament"});
    // The opener is still held: the call cannot have waited for it.
    EXPECT_FALSE(fs::exists(dir / "bin" / "finished"));
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_FALSE(has_children());
}

TEST_F(DesktopOpen, PassesOneArgumentUntouchedByAnyShell) {
    install_fake();
    const std::string marker = (dir / "ran").string();
    const std::string target = "  /tmp/a folder/'q' \"dq\" $(touch " + marker + ") `touch " + marker +
                               "`; touch " + marker + " && echo * ~ $HOME\nsecond line\\ ";
    EXPECT_TRUE(harmel::editor::open_with_desktop(target));
    ASSERT_TRUE(wait_for(dir / "bin" / "args", std::chrono::seconds(5)));
    EXPECT_EQ(recorded_arguments(dir / "bin" / "args"), std::vector<std::string>{target});
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(has_children());
}

TEST_F(DesktopOpen, AMissingOpenerLeavesNoChildEither) {
    // Only an empty folder on PATH: the opener cannot be found; the call still returns and reaps.
    setenv("PATH", (dir / "bin").string().c_str(), 1);
    harmel::editor::open_with_desktop("/tmp");
    EXPECT_FALSE(has_children());
    std::ofstream(dir / "bin" / "finished") << ""; // nothing ran; let TearDown pass at once
}

} // namespace
