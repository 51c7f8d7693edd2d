#pragma once
// Editor edits waiting to be sent to a CLAP host as output events. One producer (the GUI thread) and
// one consumer at a time (process() on the audio thread, or params.flush()), so no lock is needed and
// nothing is allocated after construction.
//
// Edits travel in order through a fixed ring. A host that neither processes nor flushes for a long time
// lets the ring fill; from then on, until the consumer has caught up, edits are folded into one slot per
// parameter instead of being dropped: the newest value wins, and every gesture the host saw begin still
// ends (complete gestures folded together become one).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace velto_plugin::clap {

struct Edit {
    enum class Kind : std::uint8_t { Begin, Value, End };
    Kind kind = Kind::Value;
    std::uint32_t index = 0;
    double normalized = 0.0;
};

class EditQueue {
public:
    static constexpr std::size_t RING_SIZE = 1024;

    explicit EditQueue(std::size_t parameter_count)
        : slots_(std::make_unique<Slot[]>(parameter_count)), slot_count_(parameter_count) {}
    EditQueue(const EditQueue&) = delete;
    EditQueue& operator=(const EditQueue&) = delete;

    // [gui] Never drops an edit of a known parameter.
    void push(const Edit& edit) {
        if (edit.index >= slot_count_) return;
        if (folding_ && slots_empty()) folding_ = false; // the consumer took everything folded so far
        if (!folding_ && ring_push(edit)) return;
        folding_ = true;
        fold(edit);
    }

    // [audio or main, never both at once] Hands every pending edit to `emit`, oldest first.
    template <class Emit> void drain(Emit&& emit) {
        Edit edit;
        while (ring_pop(edit))
            emit(edit);
        for (std::uint32_t i = 0; i < slot_count_; ++i) {
            Slot& slot = slots_[i];
            const std::uint32_t marks = slot.marks.exchange(0, std::memory_order_acq_rel);
            if (marks == 0) continue;
            const bool has_value = (marks & VALUE) != 0;
            const double value = has_value ? slot.value.load(std::memory_order_acquire) : 0.0;
            auto send = [&](Edit::Kind kind) {
                emit(Edit{kind, i, kind == Edit::Kind::Value ? value : 0.0});
            };
            if (marks & BEGIN) {
                if (marks & END_BEFORE) send(Edit::Kind::End);
                send(Edit::Kind::Begin);
                if (has_value) send(Edit::Kind::Value);
                if (marks & END_AFTER) send(Edit::Kind::End);
            } else {
                if (has_value) send(Edit::Kind::Value);
                if (marks & END_BEFORE) send(Edit::Kind::End);
            }
        }
    }

    bool empty() const { return ring_empty() && slots_empty(); }

private:
    // What a parameter's slot holds, in the order the host receives it: the end of a gesture begun
    // earlier, the begin of a new one, the newest value, the end of the new gesture. The value itself
    // is stored before its mark is set.
    static constexpr std::uint32_t END_BEFORE = 1, BEGIN = 2, END_AFTER = 4, VALUE = 8;
    struct Slot {
        std::atomic<std::uint32_t> marks{0};
        std::atomic<double> value{0.0};
    };
    static_assert(std::atomic<double>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free);

    void fold(const Edit& edit) {
        Slot& slot = slots_[edit.index];
        if (edit.kind == Edit::Kind::Value) {
            slot.value.store(edit.normalized, std::memory_order_release);
            slot.marks.fetch_or(VALUE, std::memory_order_acq_rel);
            return;
        }
        std::uint32_t marks = slot.marks.load(std::memory_order_acquire);
        for (;;) {
            std::uint32_t next = marks;
            if (edit.kind == Edit::Kind::Begin) {
                // A gesture that begins right after a folded complete one continues it.
                next = (marks & BEGIN) && (marks & END_AFTER) ? marks & ~END_AFTER : marks | BEGIN;
            } else {
                next = marks | ((marks & BEGIN) ? END_AFTER : END_BEFORE);
            }
            if (slot.marks.compare_exchange_weak(marks, next, std::memory_order_acq_rel)) return;
        }
    }

    bool slots_empty() const {
        for (std::size_t i = 0; i < slot_count_; ++i)
            if (slots_[i].marks.load(std::memory_order_acquire) != 0) return false;
        return true;
    }

    bool ring_push(const Edit& edit) {
        const auto head = head_.load(std::memory_order_relaxed);
        const auto next = (head + 1) % ring_.size();
        if (next == tail_.load(std::memory_order_acquire)) return false;
        ring_[head] = edit;
        head_.store(next, std::memory_order_release);
        return true;
    }
    bool ring_pop(Edit& edit) {
        const auto tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        edit = ring_[tail];
        tail_.store((tail + 1) % ring_.size(), std::memory_order_release);
        return true;
    }
    bool ring_empty() const {
        return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
    }

    std::array<Edit, RING_SIZE> ring_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
    std::unique_ptr<Slot[]> slots_;
    std::size_t slot_count_;
    bool folding_ = false; // producer only: edits go to the slots until the consumer has taken them all
};

} // namespace velto_plugin::clap
