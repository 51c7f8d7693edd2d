#pragma once
// Keeping the standalone's state file current while the program runs: a change of the project or the
// parameters is written within about a second, so a crash loses at most that second.
//
// SaveSchedule decides when (debounced: a burst of changes, such as a drag, gives one write), and
// StateWriter does the writing on a thread of its own, so the GUI thread never waits for the disk. Each
// write replaces the file atomically (temporary file, fsync, rename): a crash at any moment leaves the
// previous file or the new one.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clap_standalone {

class SaveSchedule {
public:
    using Clock = std::chrono::steady_clock;
    // A save follows the last change after QUIET, and never later than MAX_DELAY after the first
    // change it covers.
    static constexpr Clock::duration QUIET = std::chrono::milliseconds(250);
    static constexpr Clock::duration MAX_DELAY = std::chrono::milliseconds(1000);

    void changed(Clock::time_point now);
    bool pending() const { return first_.has_value(); }
    // When the pending save is due; nothing while no change waits.
    std::optional<Clock::time_point> due_at() const;
    bool due(Clock::time_point now) const;
    // The state was taken: the changes so far are covered.
    void taken() {
        first_.reset();
        last_.reset();
    }

private:
    std::optional<Clock::time_point> first_;
    std::optional<Clock::time_point> last_;
};

class StateWriter {
public:
    explicit StateWriter(std::filesystem::path path);
    // Writes what is still pending, then ends the thread.
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // Hands over the newest state; bytes not yet written are replaced by these. Returns at once.
    void submit(std::vector<std::uint8_t> bytes);
    // Waits until everything submitted is on disk; the last write's error, if it failed.
    std::expected<void, std::string> flush();
    // The error of a write that failed since the last call (each failure is reported once).
    std::optional<std::string> take_error();
    // Writes done so far (identical states are not written again).
    std::uint64_t writes() const;

private:
    void run();

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::vector<std::uint8_t>> pending_;
    std::vector<std::uint8_t> written_;
    bool have_written_ = false;
    bool busy_ = false;
    bool stop_ = false;
    std::uint64_t writes_ = 0;
    std::optional<std::string> last_error_;
    std::optional<std::string> unreported_error_;
    std::thread thread_;
};

} // namespace clap_standalone
