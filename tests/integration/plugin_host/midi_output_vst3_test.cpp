// The MIDI tuning output through the built binary's VST3 side: SysEx data events on the event output
// bus, first in the block, with the incoming notes after them in order.
#include "library.hpp"
#include "midi_output_common.hpp"
#include "mts_double_control.hpp"
#include "test_env.hpp"
#include "vst3_fixture.hpp"
#include "vst3_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace test_host;
using namespace midi_output_test;

namespace {

// Blocks with a note on and off until one carries data events or `ms` pass.
std::vector<Bytes> data_within(v3_audio_processor** processor, int ms) {
    // Polls for up to `ms` milliseconds, sleeping 2 ms between blocks, so output that arrives some
    // blocks after a state change is still caught; returns the first block's data events, or an
    // empty list on timeout.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        EventList in, out;
        v3_event on{};
        on.type = V3_EVENT_NOTE_ON;
        on.sample_offset = 4;
        on.note_on.pitch = 64;
        v3_event off = on;
        off.type = V3_EVENT_NOTE_OFF;
        off.sample_offset = 40;
        // Every block carries the same note on at offset 4 and note off at offset 40, so each
        // block's passthrough can be checked against one fixed list.
        in.events = {on, off};
        v3_process_data data{};
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = 64;
        data.input_events = in.get();
        data.output_events = out.get();
        EXPECT_EQ(v3_cpp_obj(processor)->process(processor, &data), V3_OK);
        std::vector<std::pair<uint16_t, int32_t>> notes;
        for (const v3_event& e : out.events) {
            // A data event must be SysEx (type 0), sit at offset 0 and come before any note.
            if (e.type == V3_EVENT_DATA) {
                EXPECT_EQ(e.data.type, 0u);
                EXPECT_EQ(e.sample_offset, 0);
                EXPECT_TRUE(notes.empty()) << "data events come first";
            } else {
                notes.emplace_back(e.type, e.sample_offset);
            }
        }
        // The notes must come out unchanged and in order, whether or not data events were added
        // ahead of them.
        EXPECT_EQ(notes, (std::vector<std::pair<uint16_t, int32_t>>{{V3_EVENT_NOTE_ON, 4}, {V3_EVENT_NOTE_OFF, 40}}));
        if (!out.data.empty()) return out.data;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return {};
}

} // namespace

TEST_F(Vst3Fixture, SysExDataEventsOnTheEventOutputBus) {
    mts_double::Control mts{MTS_DOUBLE_PATH};
    mts.reset();
    auto** component = create<v3_component>(v3_component_iid);
    ASSERT_NE(component, nullptr);
    v3_audio_processor** processor = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor), V3_OK);
    ASSERT_EQ(v3_cpp_obj(component)->set_active(component, true), V3_OK);
    EXPECT_TRUE(data_within(processor, 150).empty()) << "off by default";

    MemoryStream saved;
    ASSERT_EQ(v3_cpp_obj(component)->get_state(component, saved.get()), V3_OK);
    MemoryStream on;
    // The saved state is a JSON document; setting the MIDI output field to bulk mode and loading
    // it back switches the output on.
    on.data = with_setting(saved.data, R"({"mode":"bulk","device":127,"program":0})");
    ASSERT_EQ(v3_cpp_obj(component)->set_state(component, on.get()), V3_OK);
    const auto sent = data_within(processor, 2000);
    // Bulk mode sends the whole table as one message; its decoded table must match 12-tone equal
    // temperament at transpose 0, with key 69 at 440 Hz.
    ASSERT_EQ(sent.size(), 1u);
    auto dump = mt::decode_bulk_dump(sent[0]);
    ASSERT_TRUE(dump) << dump.error();
    EXPECT_EQ(dump->table, equal_tempered(0));
    EXPECT_TRUE(data_within(processor, 300).empty()) << "a steady tuning sends nothing";

    // Deactivating and activating again must resend the table exactly once, although the tuning is
    // unchanged.
    ASSERT_EQ(v3_cpp_obj(component)->set_active(component, false), V3_OK);
    ASSERT_EQ(v3_cpp_obj(component)->set_active(component, true), V3_OK);
    EXPECT_EQ(data_within(processor, 2000).size(), 1u) << "once after activation";

    // The processor reference from query_interface is released separately from the component's
    // own.
    v3_cpp_obj_unref(processor);
    v3_cpp_obj_unref(component);
}
