// process() neither allocates nor locks: allocations made by the processing thread are counted around
// many blocks through the real binary (its operator new resolves to the replacement below).
#include "clap_host.hpp"
#include "library.hpp"
#include "stereo_block.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (counting) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace test_host;

TEST(Realtime, ProcessAllocatesNothing) {
    Library library;
    ClapHost host;
    const clap_plugin_factory_t* factory = library.clap_factory();
    ClapInstance p(factory, "audio.velto.harmel", host);
    ASSERT_NE(p.plugin(), nullptr);
    const clap_id transpose = p.param_id("Transpose");
    EventList in;
    for (int i = 0; i < 4; ++i) {
        in.add(note(CLAP_EVENT_NOTE_ON, static_cast<uint32_t>(i * 50), static_cast<int16_t>(60 + i), 0.7));
        in.add(param_value(static_cast<uint32_t>(i * 50 + 1), transpose, i));
    }
    // Output events are dropped so the host side allocates nothing either.
    StereoBlock block(in);
    p.plugin()->process(p.plugin(), &block.proc); // first block outside the count
    allocations = 0;
    counting = true;
    for (int i = 0; i < 20000; ++i) p.plugin()->process(p.plugin(), &block.proc);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}
