// Drives the built Harmel.so through its VST3 entry points as a host does.
#include "library.hpp"
#include "mts_double_control.hpp"
#include "test_env.hpp"
#include "vst3_fixture.hpp"
#include "vst3_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <cmath>
#include <thread>

using namespace test_host;

// Reads the factory and class descriptions as a scanning host does, then checks that bad arguments
// are refused with V3_INVALID_ARG and leave the caller's memory untouched or cleared.
TEST_F(Vst3Fixture, FactoryAndClassInfo) {
    v3_factory_info fi{};
    ASSERT_EQ(v3_cpp_obj(factory)->get_factory_info(factory, &fi), V3_OK);
    EXPECT_STREQ(fi.vendor, "Velto Audio");
    EXPECT_STREQ(fi.url, "https://velto.audio/harmel");
    EXPECT_STREQ(fi.email, "");
    EXPECT_EQ(fi.flags, 16);
    // A null info pointer is refused rather than written through.
    EXPECT_EQ(v3_cpp_obj(factory)->get_factory_info(factory, nullptr), V3_INVALID_ARG);
    EXPECT_EQ(v3_cpp_obj(factory)->num_classes(factory), 1);

    v3_class_info ci{};
    // The value-initialised struct starts at 0, so the next check shows that get_class_info wrote
    // the cardinality.
    EXPECT_EQ(ci.cardinality, 0);
    ASSERT_EQ(v3_cpp_obj(factory)->get_class_info(factory, 0, &ci), V3_OK);
    EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_STREQ(ci.name, "Velto Harmel");
    v3_class_info untouched{};
    // Every byte is set to 0xAB so that the comparison after the refused call for index 1, past
    // the only class, shows nothing was written.
    std::memset(&untouched, 0xAB, sizeof untouched);
    v3_class_info probe = untouched;
    EXPECT_EQ(v3_cpp_obj(factory)->get_class_info(factory, 1, &probe), V3_INVALID_ARG);
    EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof probe), 0);

    v3_plugin_factory_2** f2 = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(factory, v3_plugin_factory_2_iid, &f2), V3_OK);
    v3_class_info_2 c2{};
    ASSERT_EQ(v3_cpp_obj(f2)->get_class_info_2(f2, 0, &c2), V3_OK);
    EXPECT_EQ(c2.class_flags, 2u);
    // The two sub-categories come back joined by '|' in one string.
    EXPECT_STREQ(c2.sub_categories, "Fx|Tools");
    EXPECT_STREQ(c2.vendor, "Velto Audio");
    EXPECT_STREQ(c2.version, "0.5.0-beta.3");
    EXPECT_STREQ(c2.sdk_version, "VST 3.6.14");
    // The class id from the second factory interface matches the one SetUp took from class 0.
    EXPECT_EQ(std::memcmp(c2.class_id, class_id, 16), 0);
    v3_cpp_obj_unref(f2);

    v3_plugin_factory_3** f3 = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(factory, v3_plugin_factory_3_iid, &f3), V3_OK);
    v3_class_info_3 c3{};
    ASSERT_EQ(v3_cpp_obj(f3)->get_class_info_utf16(f3, 0, &c3), V3_OK);
    EXPECT_EQ(utf8(c3.name), "Velto Harmel");
    EXPECT_EQ(utf8(c3.sdk_version), "VST 3.6.14");
    // The UTF-16 query refuses index 1 just as the plain one does.
    EXPECT_EQ(v3_cpp_obj(f3)->get_class_info_utf16(f3, 1, &c3), V3_INVALID_ARG);
    EXPECT_EQ(v3_cpp_obj(f3)->set_host_context(f3, nullptr), V3_OK);
    v3_cpp_obj_unref(f3);

    void* obj = nullptr;
    v3_tuid other{};
    // An id other than the listed class, and a null output pointer, are both refused.
    EXPECT_EQ(v3_cpp_obj(factory)->create_instance(factory, other, v3_component_iid, &obj), V3_INVALID_ARG);
    EXPECT_EQ(v3_cpp_obj(factory)->create_instance(factory, class_id, v3_component_iid, nullptr), V3_INVALID_ARG);
    // A null interface id is refused (the new object is released again), not read.
    obj = &obj;
    EXPECT_EQ(v3_cpp_obj(factory)->create_instance(factory, class_id, nullptr, &obj), V3_INVALID_ARG);
    // The out pointer, set to its own address before the call, is cleared by the refusal.
    EXPECT_EQ(obj, nullptr);
    // query_interface likewise refuses a null interface id and clears the out pointer, which
    // starts non-null here.
    v3_funknown** unknown = reinterpret_cast<v3_funknown**>(&obj);
    EXPECT_EQ(v3_cpp_obj_query_interface(factory, nullptr, &unknown), V3_INVALID_ARG);
    EXPECT_EQ(unknown, nullptr);
}

// Processor and controller are queried from the component, so one object plays all three roles and
// a change applied by process() shows in get_parameter_normalised.
TEST_F(Vst3Fixture, OneObjectIsComponentProcessorAndController) {
    auto** component = create<v3_component>(v3_component_iid);
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(v3_cpp_obj_initialize(component, nullptr), V3_OK);
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor), V3_OK);
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller), V3_OK);

    // For input and output alike: one audio and one event bus, the audio bus stereo and main, and
    // nothing at audio index 1.
    for (int32_t dir : {V3_INPUT, V3_OUTPUT}) {
        EXPECT_EQ(v3_cpp_obj(component)->get_bus_count(component, V3_AUDIO, dir), 1);
        EXPECT_EQ(v3_cpp_obj(component)->get_bus_count(component, V3_EVENT, dir), 1);
        v3_bus_info bus{};
        ASSERT_EQ(v3_cpp_obj(component)->get_bus_info(component, V3_AUDIO, dir, 0, &bus), V3_OK);
        EXPECT_EQ(bus.channel_count, 2);
        EXPECT_EQ(bus.bus_type, V3_MAIN);
        EXPECT_EQ(v3_cpp_obj(component)->get_bus_info(component, V3_AUDIO, dir, 1, &bus), V3_INVALID_ARG);
    }
    EXPECT_EQ(v3_cpp_obj(processor)->get_latency_samples(processor), 0u);

    // Parameters and their texts.
    ASSERT_GT(v3_cpp_obj(controller)->get_parameter_count(controller), 5); // the rest: MIDI controllers
    // Keeps the first five ids in index order, so ids[2] is Reference Frequency, ids[3] Transpose
    // and ids[4] MTS Master Enabled below.
    std::vector<v3_param_id> ids;
    const char* names[] = {"Set position", "Morph Time", "Reference Frequency", "Transpose", "MTS Master Enabled"};
    const char* units[] = {"", " ms", " Hz", " st", ""};
    for (int32_t i = 0; i < 5; ++i) {
        v3_param_info info{};
        ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_info(controller, i, &info), V3_OK);
        EXPECT_EQ(utf8(info.title), names[i]);
        EXPECT_EQ(utf8(info.units), units[i]);
        EXPECT_TRUE(info.flags & V3_PARAM_CAN_AUTOMATE);
        ids.push_back(info.param_id);
    }
    v3_str_128 text{};
    ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_string_for_value(controller, ids[2], 0.5, text), V3_OK);
    EXPECT_EQ(utf8(text), "440.000 Hz");
    // Transpose texts fit plain = 48 × normalized − 24: 27/48 shows as +3 st, and the typed "-12
    // st" parses to 12/48 because 12 − 24 = −12.
    ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_string_for_value(controller, ids[3], 27.0 / 48.0, text), V3_OK);
    EXPECT_EQ(utf8(text), "+3 st");
    int16_t typed[] = {'-', '1', '2', ' ', 's', 't', 0};
    double normalized = -1;
    ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_value_for_string(controller, ids[3], typed, &normalized), V3_OK);
    EXPECT_DOUBLE_EQ(normalized, 12.0 / 48.0);
    int16_t bad[] = {'y', 'e', 's', 0};
    // "yes" is not a text the MTS Master Enabled parameter accepts.
    EXPECT_NE(v3_cpp_obj(controller)->get_parameter_value_for_string(controller, ids[4], bad, &normalized), V3_OK);

    // A block: events pass through in order, parameter changes and MIDI controllers are applied.
    v3_param_id cc_id = 0;
    // The mapping names the hidden parameter for controller 7 on channel 2 of event bus 0; a
    // change queued on it must leave as a MIDI CC event.
    v3_midi_mapping** mapping = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_midi_mapping_iid, &mapping), V3_OK);
    ASSERT_EQ(v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 0, 2, 7, &cc_id), V3_OK);
    v3_cpp_obj_unref(mapping);

    EventList in, out;
    v3_event on{};
    on.type = V3_EVENT_NOTE_ON;
    on.sample_offset = 4;
    on.note_on.pitch = 60;
    on.note_on.velocity = 0.5f;
    v3_event off = on;
    off.type = V3_EVENT_NOTE_OFF;
    off.sample_offset = 300;
    in.events = {on, off};
    ParamChanges changes;
    // Transpose 29/48 is 29 − 24 = +5 semitones; this change produces no output event.
    changes.queues.emplace_back(ids[3], std::vector<std::pair<int32_t, double>>{{0, 29.0 / 48.0}});
    changes.queues.emplace_back(cc_id, std::vector<std::pair<int32_t, double>>{{100, 1.0}});
    // Both inputs hold 0.5, so the output sample checked below shows the audio passing through
    // unchanged.
    std::vector<float> a(256, 0.5f), b(256, 0.5f), c(256), d(256);
    float* ins[2] = {a.data(), b.data()};
    float* outs[2] = {c.data(), d.data()};
    v3_audio_bus_buffers ain{}, aout{};
    ain.num_channels = aout.num_channels = 2;
    ain.channel_buffers_32 = ins;
    aout.channel_buffers_32 = outs;
    v3_process_data data{};
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = 256;
    data.num_input_buses = data.num_output_buses = 1;
    data.inputs = &ain;
    data.outputs = &aout;
    data.input_params = changes.get();
    data.input_events = in.get();
    data.output_events = out.get();
    ASSERT_EQ(v3_cpp_obj(processor)->process(processor, &data), V3_OK);
    // Three events leave in offset order, note-on at 4, controller at 100 and note-off at 300; the
    // normalized 1.0 becomes the 7-bit value 127.
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.events[0].type, V3_EVENT_NOTE_ON);
    EXPECT_EQ(out.events[1].type, V3_EVENT_LEGACY_MIDI_CC_OUT);
    EXPECT_EQ(out.events[1].sample_offset, 100);
    EXPECT_EQ(out.events[1].midi_cc_out.channel, 2);
    EXPECT_EQ(out.events[1].midi_cc_out.cc_number, 7);
    EXPECT_EQ(out.events[1].midi_cc_out.value, 127);
    EXPECT_EQ(out.events[2].type, V3_EVENT_NOTE_OFF);
    // The note-on leaves byte for byte as it came in.
    EXPECT_EQ(std::memcmp(&out.events[0], &on, sizeof on), 0);
    EXPECT_EQ(c[10], 0.5f);
    // The controller reports the transpose the block carried.
    EXPECT_DOUBLE_EQ(v3_cpp_obj(controller)->get_parameter_normalised(controller, ids[3]), 29.0 / 48.0);

    // State: the exact JSON; into a fresh instance through both component and controller.
    MemoryStream saved;
    ASSERT_EQ(v3_cpp_obj(component)->get_state(component, saved.get()), V3_OK);
    // The state is JSON starting with the version, and the +5 transpose is stored as the integer
    // 5.
    ASSERT_EQ(saved.data.rfind("{\"version\":\"0.5.0-beta.3\",", 0), 0u);
    EXPECT_NE(saved.data.find("\"transpose\":{\"i32\":5}"), std::string::npos);

    auto** fresh = create<v3_component>(v3_component_iid);
    v3_edit_controller** fresh_controller = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(fresh, v3_edit_controller_iid, &fresh_controller), V3_OK);
    ComponentHandler handler;
    ASSERT_EQ(v3_cpp_obj(fresh_controller)->set_component_handler(fresh_controller, handler.get()), V3_OK);
    // Component and controller each read their own copy of the saved bytes, since a stream's read
    // position only moves forward.
    MemoryStream replay;
    replay.data = saved.data;
    ASSERT_EQ(v3_cpp_obj(fresh)->set_state(fresh, replay.get()), V3_OK);
    MemoryStream replay2;
    replay2.data = saved.data;
    ASSERT_EQ(v3_cpp_obj(fresh_controller)->set_component_state(fresh_controller, replay2.get()), V3_OK);
    EXPECT_DOUBLE_EQ(v3_cpp_obj(fresh_controller)->get_parameter_normalised(fresh_controller, ids[3]), 29.0 / 48.0);
    MemoryStream resaved;
    ASSERT_EQ(v3_cpp_obj(fresh)->get_state(fresh, resaved.get()), V3_OK);
    // Saving the restored instance gives back the same bytes, so loading then saving loses
    // nothing.
    EXPECT_EQ(resaved.data, saved.data);

    MemoryStream hostile;
    // A document with another version and empty params and fields is refused, and the state saved
    // afterwards shows the refusal changed nothing.
    hostile.data = "{\"version\":\"x\",\"params\":{},\"fields\":{}}";
    EXPECT_NE(v3_cpp_obj(fresh)->set_state(fresh, hostile.get()), V3_OK);
    MemoryStream after;
    v3_cpp_obj(fresh)->get_state(fresh, after.get());
    EXPECT_EQ(after.data, saved.data);

    v3_cpp_obj_unref(fresh_controller);
    v3_cpp_obj_unref(fresh);
    v3_cpp_obj_unref(processor);
    v3_cpp_obj_unref(controller);
    // The queried interfaces are released first, then the component is terminated before its last
    // reference goes.
    EXPECT_EQ(v3_cpp_obj_terminate(component), V3_OK);
    v3_cpp_obj_unref(component);
}

// Hosts and conformance checkers look up every id that the MIDI mapping returns in the parameter list.
TEST_F(Vst3Fixture, EveryMidiMappingIdIsAHiddenParameterOfTheController) {
    auto** component = create<v3_component>(v3_component_iid);
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(v3_cpp_obj_initialize(component, nullptr), V3_OK);
    v3_edit_controller** controller = nullptr;
    v3_midi_mapping** mapping = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller), V3_OK);
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_midi_mapping_iid, &mapping), V3_OK);

    // Maps each id to its info; a failed emplace means two indices share one id.
    std::map<v3_param_id, v3_param_info> listed;
    std::vector<int32_t> visible;
    const int32_t count = v3_cpp_obj(controller)->get_parameter_count(controller);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info{};
        ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_info(controller, i, &info), V3_OK) << i;
        EXPECT_TRUE(listed.emplace(info.param_id, info).second) << "duplicate id at index " << i;
        if (!(info.flags & V3_PARAM_IS_HIDDEN)) visible.push_back(i);
        EXPECT_FALSE(utf8(info.title).empty()) << i;
        EXPECT_GE(info.step_count, 0);
        EXPECT_GE(info.default_normalised_value, 0.0);
        EXPECT_LE(info.default_normalised_value, 1.0);
    }
    v3_param_info past{};
    // The index just past the count is refused.
    EXPECT_EQ(v3_cpp_obj(controller)->get_parameter_info(controller, count, &past), V3_INVALID_ARG);
    // The five real parameters keep indices 0..4 and are the only visible ones.
    EXPECT_EQ(visible, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    v3_param_info first{};
    ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_info(controller, 0, &first), V3_OK);
    EXPECT_EQ(utf8(first.title), "Set position");

    std::set<v3_param_id> mapped;
    // 16 channels times controller numbers 0 to 129 give 2080 assignments, each a new id that is
    // listed, hidden and not automatable; 128 and 129 are channel pressure and pitch bend, as the
    // titles below show.
    for (int16_t channel = 0; channel < 16; ++channel) {
        for (int16_t cc = 0; cc < 130; ++cc) {
            v3_param_id id = 0;
            ASSERT_EQ(v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 0, channel, cc, &id), V3_OK);
            EXPECT_TRUE(mapped.insert(id).second) << "channel " << channel << " cc " << cc;
            const auto it = listed.find(id);
            ASSERT_NE(it, listed.end()) << "channel " << channel << " cc " << cc;
            EXPECT_TRUE(it->second.flags & V3_PARAM_IS_HIDDEN);
            EXPECT_FALSE(it->second.flags & V3_PARAM_CAN_AUTOMATE);
            // Pitch bend text is an integer out of 16383, so 0.25 × 16383 = 4095.75 comes back
            // only within one step, 1/16383; 64/127 is an exact 7-bit value and comes back within
            // 1e-12.
            const double value = cc == 129 ? 0.25 : 64.0 / 127.0;
            ASSERT_EQ(v3_cpp_obj(controller)->set_parameter_normalised(controller, id, value), V3_OK);
            EXPECT_DOUBLE_EQ(v3_cpp_obj(controller)->get_parameter_normalised(controller, id), value);
            v3_str_128 text{};
            ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_string_for_value(controller, id, value, text), V3_OK);
            double back = -1;
            ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_value_for_string(controller, id, text, &back), V3_OK);
            EXPECT_NEAR(back, value, cc == 129 ? 1.0 / 16383 : 1e-12) << utf8(text);
        }
        v3_param_id none = 0;
        // Number 130 is past the last controller and event bus 1 does not exist, so both are
        // refused.
        EXPECT_NE(v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 0, channel, 130, &none), V3_OK);
        EXPECT_NE(v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 1, channel, 7, &none), V3_OK);
    }
    // Every hidden parameter is one that the mapping names.
    EXPECT_EQ(mapped.size() + visible.size(), listed.size());

    struct TitleCase {
        int16_t channel, cc;
        const char* title;
        double normalized;
        const char* text;
    };
    // Titles number channels from 1, so channel 0 is [1] and 15 is [16]; texts give the raw
    // controller value, 1.0 as 127 and a bend of 8192/16383 as 8192.
    const TitleCase titles[] = {
        {0, 7, "MIDI CC 7 [1]", 1.0, "127"},
        {15, 0, "MIDI CC 0 [16]", 0.0, "0"},
        {2, 128, "Channel Pressure [3]", 64.0 / 127.0, "64"},
        {3, 129, "Pitch Bend [4]", 8192.0 / 16383.0, "8192"},
    };
    for (const TitleCase& c : titles) {
        v3_param_id id = 0;
        ASSERT_EQ(v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 0, c.channel, c.cc, &id), V3_OK);
        EXPECT_EQ(utf8(listed.at(id).title), c.title);
        v3_str_128 text{};
        ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_string_for_value(controller, id, c.normalized, text), V3_OK);
        EXPECT_EQ(utf8(text), c.text) << c.title;
    }
    v3_param_id cc7 = 0;
    ASSERT_EQ(v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 0, 0, 7, &cc7), V3_OK);
    // 128 is past the range 0 to 127 that CC 7 shows, so the text is refused.
    int16_t too_big[] = {'1', '2', '8', 0};
    double out = -1;
    EXPECT_NE(v3_cpp_obj(controller)->get_parameter_value_for_string(controller, cc7, too_big, &out), V3_OK);

    v3_cpp_obj_unref(mapping);
    v3_cpp_obj_unref(controller);
    EXPECT_EQ(v3_cpp_obj_terminate(component), V3_OK);
    v3_cpp_obj_unref(component);
}

// Controller changes become MIDI controller events of the same block, merged into the notes by time.
TEST_F(Vst3Fixture, ControllerChangesLeaveAsMidiEventsInTimeOrder) {
    auto** component = create<v3_component>(v3_component_iid);
    ASSERT_NE(component, nullptr);
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
    v3_midi_mapping** mapping = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor), V3_OK);
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller), V3_OK);
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_midi_mapping_iid, &mapping), V3_OK);
    v3_param_id modwheel = 0, bend = 0;
    // Both on channel 5: controller 1, and number 129, the pitch bend.
    ASSERT_EQ(v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 0, 5, 1, &modwheel), V3_OK);
    ASSERT_EQ(v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 0, 5, 129, &bend), V3_OK);

    EventList in, out;
    v3_event on{};
    on.type = V3_EVENT_NOTE_ON;
    on.sample_offset = 10;
    on.note_on.channel = 5;
    on.note_on.pitch = 64;
    v3_event off = on;
    off.type = V3_EVENT_NOTE_OFF;
    off.sample_offset = 50;
    in.events = {on, off};
    ParamChanges changes;
    // Modwheel points 0.0, 0.5 and 1.0 at offsets 0, 30 and 60 become 7-bit values 0, 64 and 127,
    // as 0.5 × 127 = 63.5 lands on 64.
    changes.queues.emplace_back(modwheel, std::vector<std::pair<int32_t, double>>{{0, 0.0}, {30, 0.5}, {60, 1.0}});
    changes.queues.emplace_back(bend, std::vector<std::pair<int32_t, double>>{{20, 1.0}});
    // The block has no audio buses; only events and parameter changes are processed.
    v3_process_data data{};
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = 64;
    data.input_params = changes.get();
    data.input_events = in.get();
    data.output_events = out.get();
    ASSERT_EQ(v3_cpp_obj(processor)->process(processor, &data), V3_OK);

    struct Seen {
        uint32_t type;
        int32_t offset;
        int value;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const v3_event& e : out.events) {
        const bool cc = e.type == V3_EVENT_LEGACY_MIDI_CC_OUT;
        if (cc) {
            EXPECT_EQ(e.midi_cc_out.channel, 5);
        }
        // Pitch bend carries 14 bits in two 7-bit halves, so a bend of 1.0 reads 127 | 127 << 7 =
        // 16383; notes report their pitch.
        const int value = !cc ? e.note_on.pitch
                          : e.midi_cc_out.cc_number == 129 ? (e.midi_cc_out.value | (e.midi_cc_out.value2 << 7))
                                                           : e.midi_cc_out.value;
        seen.push_back({e.type, e.sample_offset, value});
    }
    // Controller events merge with the notes by offset: 0, 10, 20, 30, 50, 60.
    const std::vector<Seen> expected = {
        {V3_EVENT_LEGACY_MIDI_CC_OUT, 0, 0},     {V3_EVENT_NOTE_ON, 10, 64},
        {V3_EVENT_LEGACY_MIDI_CC_OUT, 20, 16383}, {V3_EVENT_LEGACY_MIDI_CC_OUT, 30, 64},
        {V3_EVENT_NOTE_OFF, 50, 64},             {V3_EVENT_LEGACY_MIDI_CC_OUT, 60, 127},
    };
    EXPECT_EQ(seen, expected);
    // The controller reports the last value the block carried.
    EXPECT_DOUBLE_EQ(v3_cpp_obj(controller)->get_parameter_normalised(controller, modwheel), 1.0);
    EXPECT_DOUBLE_EQ(v3_cpp_obj(controller)->get_parameter_normalised(controller, bend), 1.0);

    v3_cpp_obj_unref(mapping);
    v3_cpp_obj_unref(controller);
    v3_cpp_obj_unref(processor);
    v3_cpp_obj_unref(component);
}
