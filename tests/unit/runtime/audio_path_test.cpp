// The audio thread's only entry into the runtime, set_parameter_value, must never lock or allocate.
// This binary replaces the global operator new to count allocations.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "harmel_core/runtime.hpp"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(AudioPath, ParameterStoresAreLockFree) {
    EXPECT_TRUE(std::atomic<double>::is_always_lock_free);
    EXPECT_TRUE(std::atomic<std::uint64_t>::is_always_lock_free);
}

TEST(AudioPath, SetParameterValueNeverAllocates) {
    harmel_core::Shared shared;
    const long before = allocations.load();
    double value = 0.0;
    for (int i = 0; i < 100000; ++i) {
        shared.set_parameter_value(static_cast<std::size_t>(i % 5), value);
        shared.set_parameter_value(2, std::numeric_limits<double>::quiet_NaN());
        value += 0.25;
    }
    EXPECT_EQ(allocations.load(), before);
    // The counter itself works (a direct call cannot be elided by the compiler).
    const long counted = allocations.load();
    void* probe = ::operator new(16);
    ::operator delete(probe);
    EXPECT_EQ(allocations.load(), counted + 1);
}

TEST(AudioPath, TakingMidiTuningMessagesNeverAllocates) {
    harmel_core::Shared shared;
    auto& output = shared.midi_output();
    output.set_setting({harmel_core::midi_tuning::Mode::NoteChanges, {}});
    harmel_core::midi_tuning::Frequencies hz{};
    harmel_core::midi_tuning::Messages taken;
    int emitted = 0;
    for (int i = 0; i < 50; ++i) {
        hz.fill(100.0 + i);
        // The first call sees the last message taken and starts its pause; a second later the next goes.
        output.produce(hz, "glide", 1.0);
        output.produce(hz, "glide", 1.0);
        const long before = allocations.load();
        if (output.take(taken)) ++emitted;
        output.take(taken);
        EXPECT_EQ(allocations.load(), before);
    }
    EXPECT_EQ(emitted, 50);
    EXPECT_TRUE(std::atomic<bool>::is_always_lock_free);
}

} // namespace
