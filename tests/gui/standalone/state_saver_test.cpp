// The standalone's state keeping without a window: when the debounced schedule saves, and that a writer
// killed with SIGKILL at any moment leaves the previous file or the new one, never a torn one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "state_file.hpp"
#include "state_saver.hpp"

namespace {

namespace fs = std::filesystem;
using clap_standalone::SaveSchedule;
using clap_standalone::StateWriter;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A state of `size` bytes, every byte `fill`: a torn file mixes fills or has another length.
std::vector<std::uint8_t> state(std::size_t size, std::uint8_t fill) {
    return std::vector<std::uint8_t>(size, fill);
}

class StateSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("harmel-state-saver-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST(SaveSchedule, SavesAQuarterSecondAfterTheLastChangeAndAtMostOneSecondAfterTheFirst) {
    const SaveSchedule::Clock::time_point t0{};
    SaveSchedule schedule;
    EXPECT_FALSE(schedule.due_at().has_value());
    EXPECT_FALSE(schedule.due(t0 + 10s));

    schedule.changed(t0);
    EXPECT_EQ(schedule.due_at(), t0 + 250ms);
    EXPECT_FALSE(schedule.due(t0 + 249ms));
    EXPECT_TRUE(schedule.due(t0 + 250ms));

    // A drag: a change every 100 ms keeps putting the save off, but not past one second.
    for (auto t = 100ms; t <= 1500ms; t += 100ms) {
        schedule.changed(t0 + t);
        if (t < 1000ms) EXPECT_FALSE(schedule.due(t0 + t)) << t.count();
    }
    EXPECT_EQ(schedule.due_at(), t0 + 1000ms);
    EXPECT_TRUE(schedule.due(t0 + 1000ms));

    schedule.taken();
    EXPECT_FALSE(schedule.due(t0 + 5s));
    schedule.changed(t0 + 5s);
    EXPECT_EQ(schedule.due_at(), t0 + 5s + 250ms);
}

TEST_F(StateSaverTest, WritesTheNewestStateOffTheCallersThreadAndSkipsRepeats) {
    const fs::path path = root / "deeper" / "state.bin";
    StateWriter writer(path);
    writer.submit(state(10, 'a'));
    writer.submit(state(20, 'b')); // may replace 'a' before it is written
    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_EQ(read_file(path), std::string(20, 'b'));
    const auto writes = writer.writes();
    EXPECT_GE(writes, 1u);
    EXPECT_LE(writes, 2u);
    writer.submit(state(20, 'b'));
    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_EQ(writer.writes(), writes) << "an unchanged state is not written again";
    // Only the file itself is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(StateSaverTest, AFailedWriteIsReportedOnceAndKeepsTheOldFile) {
    const fs::path blocker = root / "file";
    std::ofstream(blocker) << "x";
    StateWriter writer(blocker / "state.bin"); // its folder is a file: every write fails
    writer.submit(state(4, 'a'));
    auto flushed = writer.flush();
    ASSERT_FALSE(flushed.has_value());
    EXPECT_NE(flushed.error().find("Cannot write " + (blocker / "state.bin").string() + ": "),
              std::string::npos)
        << flushed.error();
    EXPECT_FALSE(writer.take_error().has_value()) << "flush reported it already";
    writer.submit(state(4, 'b'));
    ASSERT_FALSE(writer.flush().has_value());
    EXPECT_EQ(read_file(blocker), "x");
}

// A child process keeps writing alternating large states through the writer while the parent kills it
// with SIGKILL at random moments; after every kill the file must be one whole state.
TEST_F(StateSaverTest, KilledInTheMiddleOfWritingLeavesTheOldOrTheNewFile) {
    const fs::path path = root / "state.bin";
    constexpr std::size_t SIZE = 2 << 20; // large enough that a kill often lands inside a write
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 60000);
    int kills = 0;
    std::uint8_t next_fill = 1;
    for (int round = 0; round < 25; ++round) {
        const std::uint8_t first = next_fill;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            StateWriter writer(path);
            for (std::uint8_t fill = first;; ++fill) {
                writer.submit(state(SIZE, fill));
                (void)writer.flush();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(5000 + delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ++kills;
        if (!fs::exists(path)) continue; // killed before the first write finished
        const std::string bytes = read_file(path);
        ASSERT_EQ(bytes.size(), SIZE) << "round " << round;
        ASSERT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "round " << round << ": torn file";
        next_fill = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[0]) + 1);
    }
    EXPECT_EQ(kills, 25);
    // The file survived the kills as a whole state, and a killed write leaves at most its temporary file.
    ASSERT_TRUE(fs::exists(path));
    int inside_a_write = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const bool temporary = name.starts_with(".velto-") && name.ends_with(".tmp");
        EXPECT_TRUE(name == "state.bin" || temporary) << name;
        inside_a_write += temporary ? 1 : 0;
    }
    std::cout << "kills that landed inside a write: " << inside_a_write << " of " << kills << "\n";
}

} // namespace
