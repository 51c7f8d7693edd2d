/*
 * SaveSchedule records the first and last time of unsaved changes and derives from them when a
 * save is due. StateWriter runs one background thread that writes the latest submitted bytes.
 * Every call shares mutex_: submit() replaces pending_, run() takes it, and flush() waits on idle_
 * until nothing is pending or being written. The main loop calls changed() and due(), then taken()
 * and submit().
 */
#include "state_saver.hpp"

#include <pthread.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "state_file.hpp"

namespace clap_standalone {

void SaveSchedule::changed(Clock::time_point now) {
    // first_ is kept through a whole burst of changes, which caps how long the burst can delay a
    // save.
    if (!first_) first_ = now;
    last_ = now;
}

std::optional<SaveSchedule::Clock::time_point> SaveSchedule::due_at() const {
    if (!first_) return std::nullopt;
    // Changes at 0, 200, 400, 600 and 800 ms give min(1050, 1000), so the save is due at 1000 ms;
    // a single change at 0 is due at 250 ms.
    return std::min(*last_ + QUIET, *first_ + MAX_DELAY);
}

bool SaveSchedule::due(Clock::time_point now) const {
    const auto at = due_at();
    return at && now >= *at;
}

StateWriter::StateWriter(std::filesystem::path path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "harmel-save");
        run();
    });
}

StateWriter::~StateWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the waiting thread's predicate cannot miss it.
        stop_ = true;
    }
    wake_.notify_one();
    // run() checks pending_ before stop_, so the last submitted state is still written before join
    // returns.
    thread_.join();
}

void StateWriter::submit(std::vector<std::uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(bytes);
    }
    wake_.notify_one();
}

std::expected<void, std::string> StateWriter::flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
    // A failure returned here is not reported again by take_error().
    unreported_error_.reset();
    if (last_error_) return std::unexpected(*last_error_);
    return {};
}

std::optional<std::string> StateWriter::take_error() {
    std::lock_guard lock(mutex_);
    return std::exchange(unreported_error_, std::nullopt);
}

std::uint64_t StateWriter::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void StateWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_) return; // stopping with nothing left to write
        std::vector<std::uint8_t> bytes = std::move(*pending_);
        pending_.reset();
        // Identical bytes are not written again, but idle_ is still signalled so that flush()
        // wakes.
        if (have_written_ && bytes == written_) {
            idle_.notify_all();
            continue;
        }
        busy_ = true;
        // The lock is released during the disk write, so submit() and take_error() never wait for
        // the disk; a submit made meanwhile becomes the next write.
        lock.unlock();
        auto result = write_state_file(path_.string(), bytes);
        lock.lock();
        busy_ = false;
        if (result) {
            written_ = std::move(bytes);
            have_written_ = true;
            ++writes_;
            // A successful write clears the earlier error, so flush() reports only the latest
            // outcome.
            last_error_.reset();
        } else {
            last_error_ = result.error();
            unreported_error_ = result.error();
        }
        idle_.notify_all();
    }
}

} // namespace clap_standalone
