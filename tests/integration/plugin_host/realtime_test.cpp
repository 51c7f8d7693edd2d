// process() neither allocates nor locks: allocations made by the processing thread are counted around
// many blocks through the real binary (its operator new resolves to the counting replacement).
#include "clap_host.hpp"
#include "counting_allocator.hpp"
#include "library.hpp"
#include "stereo_block.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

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

// With the MIDI tuning output on, the audio thread copies and emits the runtime's messages, still
// without allocating: blocks alternate between two transposes so that new messages keep coming.
TEST(Realtime, ProcessWithTheMidiTuningOutputAllocatesNothing) {
    Library library;
    ClapHost host;
    ClapInstance p(library.clap_factory(), "audio.velto.harmel", host);
    ASSERT_NE(p.plugin(), nullptr);
    auto doc = nlohmann::ordered_json::parse(p.save().substr(8));
    doc["fields"]["harmel-midi-output-v1"] = R"({"mode":"notes","device":127,"program":0})";
    ASSERT_TRUE(p.load(clap_chunk(doc.dump())));
    const clap_id transpose = p.param_id("Transpose");
    EventList low, high;
    for (EventList* list : {&low, &high}) {
        for (int i = 0; i < 4; ++i)
            list->add(note(CLAP_EVENT_NOTE_ON, static_cast<uint32_t>(i * 50), static_cast<int16_t>(60 + i), 0.7));
        list->add(param_value(300, transpose, list == &low ? 0 : 7));
    }
    StereoBlock a(low), b(high);
    p.plugin()->process(p.plugin(), &a.proc);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    counting_allocator::start();
    for (int i = 0; a.sysex + b.sysex < 8 && std::chrono::steady_clock::now() < end; ++i) {
        StereoBlock& block = (i / 40) % 2 == 0 ? b : a;
        p.plugin()->process(p.plugin(), &block.proc);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(counting_allocator::stop(), 0);
    EXPECT_GE(a.sysex + b.sysex, 8u);
}
