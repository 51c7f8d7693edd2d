// The output as the runtime thread and the audio thread drive it: what is handed over when, the pacing
// during a morph, and the saved setting.
#include "harmel_core/midi_tuning_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace harmel_core::midi_tuning;

constexpr double CYCLE = 0.005;

Frequencies equal_tempered(double offset_semitones = 0.0) {
    Frequencies hz{};
    for (std::size_t i = 0; i < NOTE_COUNT; ++i)
        hz[i] = 440.0 * std::exp2((static_cast<double>(i) + offset_semitones - 69.0) / 12.0);
    return hz;
}

struct Emitted {
    double at;
    Messages messages;
};

// Runs `seconds` of 5 ms cycles with the audio thread taking after each; returns what it emitted.
std::vector<Emitted> run(Output& output, double& clock, double seconds, const Frequencies& hz,
                         std::string_view name = "scale", bool take = true) {
    std::vector<Emitted> emitted;
    for (double end = clock + seconds; clock < end; clock += CYCLE) {
        output.produce(hz, name, CYCLE);
        Messages m;
        if (take && output.take(m)) emitted.push_back({clock, m});
    }
    return emitted;
}

TEST(MidiTuningOutput, OffSendsNothing) {
    Output output;
    double clock = 0;
    EXPECT_TRUE(run(output, clock, 0.5, equal_tempered()).empty());
    output.request_full_send();
    EXPECT_TRUE(run(output, clock, 0.5, equal_tempered()).empty());
    EXPECT_EQ(output.last_sent().sequence, 0u);
}

TEST(MidiTuningOutput, NoteChangesFollowTheTable) {
    Output output;
    output.set_setting({Mode::NoteChanges, {ALL_DEVICES, 0}});
    double clock = 0;
    // Switched on: the whole table once, then nothing while it is steady.
    auto first = run(output, clock, 1.0, equal_tempered());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].messages.count, 2);
    EXPECT_EQ(output.last_sent().notes, 128);
    EXPECT_TRUE(output.last_sent().taken);

    // One note moves: one message with that note.
    Frequencies moved = equal_tempered();
    moved[61] *= 1.01;
    auto second = run(output, clock, 1.0, moved);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(second[0].messages.count, 1);
    EXPECT_EQ(second[0].messages.message(0).size(), note_change_size(1));
    EXPECT_EQ(second[0].messages.message(0)[7], 61);

    // "Send now": the whole table again although nothing changed.
    output.request_full_send();
    auto again = run(output, clock, 1.0, moved);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(output.last_sent().notes, 128);

    // A new program makes the next message complete, addressed to it.
    output.set_setting({Mode::NoteChanges, {ALL_DEVICES, 9}});
    auto programmed = run(output, clock, 1.0, moved);
    ASSERT_EQ(programmed.size(), 1u);
    EXPECT_EQ(programmed[0].messages.count, 2);
    EXPECT_EQ(programmed[0].messages.message(0)[5], 9);
}

TEST(MidiTuningOutput, BulkDumpOnEveryChangeIncludingTheName) {
    Output output;
    output.set_setting({Mode::BulkDump, {3, 4}});
    double clock = 0;
    auto first = run(output, clock, 1.0, equal_tempered(), "one");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].messages.size(), BULK_DUMP_SIZE);
    auto dump = decode_bulk_dump(first[0].messages.message(0));
    ASSERT_TRUE(dump) << dump.error();
    EXPECT_EQ(dump->address.device, 3);
    EXPECT_EQ(dump->address.program, 4);
    EXPECT_TRUE(run(output, clock, 1.0, equal_tempered(), "one").empty());
    EXPECT_EQ(run(output, clock, 1.0, equal_tempered(), "two").size(), 1u);
}

TEST(MidiTuningOutput, WaitsUntilTheAudioThreadTookTheLastMessage) {
    Output output;
    output.set_setting({Mode::BulkDump, {ALL_DEVICES, 0}});
    double clock = 0;
    run(output, clock, 0.1, equal_tempered(), "a", false);
    EXPECT_EQ(output.last_sent().sequence, 1u);
    EXPECT_FALSE(output.last_sent().taken);
    // Changes pile up behind the untaken message instead of replacing it.
    run(output, clock, 1.0, equal_tempered(0.5), "a", false);
    EXPECT_EQ(output.last_sent().sequence, 1u);

    // Once taken, the next message waits 408 / 3000 s, then carries the newest table.
    Messages m;
    ASSERT_TRUE(output.take(m));
    EXPECT_FALSE(output.take(m));
    const double taken_at = clock;
    auto next = run(output, clock, 1.0, equal_tempered(0.5), "a");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_GE(next[0].at - taken_at, 408.0 / 3000.0 - CYCLE);
    auto dump = decode_bulk_dump(next[0].messages.message(0));
    ASSERT_TRUE(dump);
    EncodedTable expected;
    encode_table(equal_tempered(0.5), expected);
    EXPECT_EQ(dump->table, expected);
}

// A 700 ms glide of the whole table: updates keep coming while it runs, never faster than 3000 bytes
// per second, and the receiver ends exactly on the final table.
TEST(MidiTuningOutput, MorphIsPacedAndEndsOnTheFinalTuning) {
    for (Mode mode : {Mode::NoteChanges, Mode::BulkDump}) {
        Output output;
        output.set_setting({mode, {ALL_DEVICES, 0}});
        double clock = 0;
        std::vector<Emitted> emitted = run(output, clock, 0.2, equal_tempered());
        const double start = clock, duration = 0.7;
        for (; clock < start + duration; clock += CYCLE) {
            const double progress = (clock - start) / duration;
            output.produce(equal_tempered(progress * 0.37), "glide", CYCLE);
            Messages m;
            if (output.take(m)) emitted.push_back({clock, m});
        }
        auto tail = run(output, clock, 0.5, equal_tempered(0.37), "glide");
        emitted.insert(emitted.end(), tail.begin(), tail.end());

        EXPECT_GE(emitted.size(), 4u) << "updates during the morph";
        for (std::size_t i = 1; i < emitted.size(); ++i) {
            const double gap = emitted[i].at - emitted[i - 1].at;
            EXPECT_GE(gap + 1e-9, static_cast<double>(emitted[i - 1].messages.size()) / 3000.0) << i;
        }
        for (const Emitted& a : emitted) {
            std::size_t window = 0;
            for (const Emitted& b : emitted)
                if (b.at >= a.at && b.at < a.at + 1.0) window += b.messages.size();
            // At most one message beyond the budget can start inside a one-second window.
            EXPECT_LE(window, 3000u + Messages::CAPACITY);
        }
        EncodedTable receiver{};
        for (const Emitted& e : emitted)
            for (std::size_t i = 0; i < e.messages.count; ++i)
                ASSERT_TRUE(apply(e.messages.message(i), receiver));
        EncodedTable final_table;
        encode_table(equal_tempered(0.37), final_table);
        EXPECT_EQ(receiver, final_table);
    }
}

TEST(MidiTuningSetting, JsonRoundTripAndRefusals) {
    const Setting setting{Mode::NoteChanges, {5, 100}};
    EXPECT_EQ(setting_to_json(setting), R"({"mode":"notes","device":5,"program":100})");
    EXPECT_EQ(setting_from_json(setting_to_json(setting)), setting);
    EXPECT_EQ(setting_from_json(R"({"program":0,"mode":"bulk","device":127})"),
              (Setting{Mode::BulkDump, {127, 0}}));
    for (const char* bad :
         {"", "[]", R"({"mode":"loud","device":1,"program":1})", R"({"mode":"off","device":128,"program":1})",
          R"({"mode":"off","device":1,"program":-1})", R"({"mode":"off","device":1})",
          R"({"mode":"off","device":"1","program":1})"}) {
        auto parsed = setting_from_json(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error(), "Invalid MIDI tuning output setting");
    }
}

} // namespace
