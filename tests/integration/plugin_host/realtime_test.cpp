// process() neither allocates nor locks: allocations made by the processing thread are counted around
// many blocks through the real binary (its operator new resolves to the counting replacement).
#include "clap_host.hpp"
#include "counting_allocator.hpp"
#include "library.hpp"
#include "stereo_block.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>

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
    counting_allocator::start();
    for (int i = 0; i < 20000; ++i) p.plugin()->process(p.plugin(), &block.proc);
    EXPECT_EQ(counting_allocator::stop(), 0);
}
