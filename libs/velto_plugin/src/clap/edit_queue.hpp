#pragma once
// Editor edits waiting to be sent to a CLAP host as output events. One producer (the GUI thread) and
// one consumer at a time (process() on the audio thread, or params.flush() while not processing), so a
// fixed ring of atomics suffices: no lock, no allocation on either side.

#include <array>
#include <atomic>
#include <cstdint>

namespace velto_plugin::clap {

struct Edit {
    enum class Kind : std::uint8_t { Begin, Value, End };
    Kind kind = Kind::Value;
    std::uint32_t index = 0;
    double normalized = 0.0;
};

class EditQueue {
public:
    // [gui] False when the ring is full (the edit is dropped).
    bool push(const Edit& edit) {
        const auto head = head_.load(std::memory_order_relaxed);
        const auto next = (head + 1) % ring_.size();
        if (next == tail_.load(std::memory_order_acquire)) return false;
        ring_[head] = edit;
        head_.store(next, std::memory_order_release);
        return true;
    }
    // [audio or main, never both at once]
    bool pop(Edit& edit) {
        const auto tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        edit = ring_[tail];
        tail_.store((tail + 1) % ring_.size(), std::memory_order_release);
        return true;
    }
    bool empty() const { return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire); }

private:
    std::array<Edit, 1024> ring_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
};

} // namespace velto_plugin::clap
