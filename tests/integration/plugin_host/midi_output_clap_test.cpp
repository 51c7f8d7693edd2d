// The MIDI tuning output through the built binary: SysEx on the note output when the setting is on,
// once after activation and on every change of the tuning, nothing while it is off; the incoming
// events still come out unchanged and in order; the setting travels in the state only when it is on.
#include "clap_host.hpp"
#include "library.hpp"
#include "midi_output_common.hpp"
#include "mts_double_control.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace test_host;
using namespace midi_output_test;

namespace {

std::string json_of(const std::string& chunk) { return chunk.substr(8); }

struct ClapMidiFixture : ::testing::Test {
    Library library;
    const clap_plugin_factory_t* factory = library.clap_factory();
    ClapHost host;
    mts_double::Control mts{MTS_DOUBLE_PATH};
    void SetUp() override { mts.reset(); }

    // Processes blocks, each with a note and a MIDI controller, until a block carries SysEx or `ms` pass.
    // Every block must hand its own events back in order, after the SysEx.
    std::vector<Bytes> sysex_within(ClapInstance& p, int ms, std::vector<clap_event_param_value_t> first = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            EventList in;
            in.add(note(CLAP_EVENT_NOTE_ON, 3, 60, 0.8));
            for (const auto& e : first) in.add(e);
            first.clear();
            in.add(midi(9, 0xB0, 1, 64));
            const EventList out = p.process(in);
            std::vector<Bytes> passed;
            for (std::size_t i = 0; i < out.events.size(); ++i) {
                if (out.at(i)->type == CLAP_EVENT_MIDI_SYSEX) {
                    EXPECT_EQ(passed.size(), 0u) << "SysEx comes first, at time 0";
                    EXPECT_EQ(out.at(i)->time, 0u);
                    EXPECT_EQ(out.as<clap_event_midi_sysex_t>(i).port_index, 0);
                } else {
                    passed.push_back(out.events[i]);
                }
            }
            EXPECT_EQ(passed, (std::vector<Bytes>{in.events.front(), in.events.back()}));
            if (!out.sysex.empty()) return out.sysex;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
};

void apply_all(const std::vector<Bytes>& messages, mt::EncodedTable& receiver) {
    for (const Bytes& m : messages) {
        auto applied = mt::apply(m, receiver);
        EXPECT_TRUE(applied) << applied.error();
    }
}

} // namespace

TEST_F(ClapMidiFixture, NoteChangesOnActivationOnEveryChangeAndNoneWhileOff) {
    ClapInstance p(factory, PLUGIN_ID, host);
    const std::string defaults = json_of(p.save());
    EXPECT_TRUE(sysex_within(p, 150).empty()) << "off by default";

    ASSERT_TRUE(p.load(clap_chunk(with_setting(defaults, NOTES_SETTING))));
    // The whole table first: 127 notes, then the last one.
    const auto first = sysex_within(p, 2000);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].size(), mt::note_change_size(127));
    EXPECT_EQ(first[1].size(), mt::note_change_size(1));
    mt::EncodedTable receiver{};
    apply_all(first, receiver);
    EXPECT_EQ(receiver, equal_tempered(0));

    // Transpose: every note moves, and the receiver follows.
    const auto moved = sysex_within(p, 2000, {param_value(0, p.param_id("Transpose"), 2)});
    ASSERT_FALSE(moved.empty());
    apply_all(moved, receiver);
    EXPECT_EQ(receiver, equal_tempered(2));
    EXPECT_TRUE(sysex_within(p, 300).empty()) << "a steady tuning sends nothing";

    // Activated again: the whole table again, although nothing changed.
    p.plugin()->stop_processing(p.plugin());
    p.plugin()->deactivate(p.plugin());
    ASSERT_TRUE(p.plugin()->activate(p.plugin(), 48000.0, 1, 4096));
    ASSERT_TRUE(p.plugin()->start_processing(p.plugin()));
    const auto again = sysex_within(p, 2000);
    ASSERT_EQ(again.size(), 2u);
    mt::EncodedTable fresh{};
    apply_all(again, fresh);
    EXPECT_EQ(fresh, equal_tempered(2));

    // A state without the field switches the output off.
    ASSERT_TRUE(p.load(clap_chunk(defaults)));
    EXPECT_TRUE(sysex_within(p, 300).empty());
}

TEST_F(ClapMidiFixture, BulkDumpAddressedAsSet) {
    ClapInstance p(factory, PLUGIN_ID, host);
    ASSERT_TRUE(p.load(clap_chunk(with_setting(json_of(p.save()), R"({"mode":"bulk","device":5,"program":3})"))));
    const auto sent = sysex_within(p, 2000);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), mt::BULK_DUMP_SIZE);
    auto dump = mt::decode_bulk_dump(sent[0]);
    ASSERT_TRUE(dump) << dump.error();
    EXPECT_EQ(dump->address.device, 5);
    EXPECT_EQ(dump->address.program, 3);
    EXPECT_EQ(dump->name, "12 EDO          ");
    EXPECT_EQ(dump->table, equal_tempered(0));
}

TEST_F(ClapMidiFixture, SettingIsSavedOnlyWhenOnAndCheckedOnLoad) {
    ClapInstance p(factory, PLUGIN_ID, host);
    const std::string defaults = p.save();
    const auto fields = nlohmann::json::parse(json_of(defaults))["fields"];
    EXPECT_EQ(fields.size(), 1u) << "an untouched output adds nothing to the state";

    const std::string on = clap_chunk(with_setting(json_of(defaults), NOTES_SETTING));
    ASSERT_TRUE(p.load(on));
    EXPECT_EQ(nlohmann::json::parse(json_of(p.save()))["fields"][FIELD], NOTES_SETTING);

    // A broken setting refuses the whole chunk and changes nothing.
    for (const char* bad : {R"({"mode":"loud","device":1,"program":1})", "not json"}) {
        EXPECT_FALSE(p.load(clap_chunk(with_setting(json_of(defaults), bad)))) << bad;
        EXPECT_EQ(nlohmann::json::parse(json_of(p.save()))["fields"][FIELD], NOTES_SETTING);
    }
    ASSERT_TRUE(p.load(defaults));
    EXPECT_EQ(p.save(), defaults);
}

