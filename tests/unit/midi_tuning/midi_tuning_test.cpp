// The messages byte by byte: one note's three bytes with their clamps, the bulk dump with its name and
// checksum, the note changes between two tables, and what the decoders refuse.
#include "harmel_core/midi_tuning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace harmel_core::midi_tuning;

// Fractional MIDI note number to Hz, with note 69 at 440 Hz. For example, 69.5 gives 440 ·
// 2^(0.5/12) ≈ 452.9 Hz.
double note_hz(double semitones) {
    return 440.0 * std::exp2((semitones - 69.0) / 12.0);
}

Frequencies equal_tempered(double offset_semitones = 0.0) {
    Frequencies hz{};
    for (std::size_t i = 0; i < NOTE_COUNT; ++i)
        hz[i] = note_hz(static_cast<double>(i) + offset_semitones);
    return hz;
}

EncodedTable encoded(const Frequencies& hz) {
    EncodedTable t;
    encode_table(hz, t);
    return t;
}

TEST(MidiTuningEncoding, OneNoteThreeBytes) {
    // One step is 1/16384 semitone, the 14 bits of msb·128 + lsb. Half a semitone is 8192 = msb
    // 0x40. 128 steps carry into msb 1. A quarter step under 70 rounds up to 70. A full step under
    // gives 16383 = 7F 7F. Zero, negative and NaN go to the bottom; infinity and anything above go
    // to 7F 7F 7E. Even one step under 128 lands there, never on 7F 7F 7F.
    const double step = 1.0 / 16384.0;
    struct Case {
        const char* what;
        double hz;
        NoteTuning expected;
    };
    const Case cases[] = {
        {"A4", 440.0, {0x45, 0x00, 0x00}},
        {"middle C", note_hz(60), {0x3C, 0x00, 0x00}},
        {"A4 + 50 cent", note_hz(69.5), {0x45, 0x40, 0x00}},
        {"A4 + one step", note_hz(69 + step), {0x45, 0x00, 0x01}},
        {"A4 + 128 steps", note_hz(69 + 128 * step), {0x45, 0x01, 0x00}},
        {"just under Bb4 rounds up to it", note_hz(70 - step / 4), {0x46, 0x00, 0x00}},
        {"one step under Bb4", note_hz(70 - step), {0x45, 0x7F, 0x7F}},
        {"note 0", note_hz(0), {0x00, 0x00, 0x00}},
        {"below note 0", 8.0, {0x00, 0x00, 0x00}},
        {"zero", 0.0, {0x00, 0x00, 0x00}},
        {"negative", -440.0, {0x00, 0x00, 0x00}},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), {0x00, 0x00, 0x00}},
        {"note 127", note_hz(127), {0x7F, 0x00, 0x00}},
        {"two steps under the top", note_hz(128 - 2 * step), {0x7F, 0x7F, 0x7E}},
        {"one step under the top is 'no change'", note_hz(128 - step), {0x7F, 0x7F, 0x7E}},
        {"above the range", 20000.0, {0x7F, 0x7F, 0x7E}},
        {"infinite", std::numeric_limits<double>::infinity(), {0x7F, 0x7F, 0x7E}},
    };
    for (const Case& c : cases) {
        const NoteTuning t = encode_frequency(c.hz);
        EXPECT_EQ(t, c.expected) << c.what << ": got " << int(t.semitone) << " " << int(t.msb) << " "
                                 << int(t.lsb);
    }
}

TEST(MidiTuningEncoding, DecodingInvertsWithinHalfAStep) {
    EXPECT_DOUBLE_EQ(decode_frequency({0x45, 0x00, 0x00}), 440.0);
    EXPECT_NEAR(decode_frequency({0x45, 0x40, 0x00}), note_hz(69.5), 1e-9);
    EXPECT_NEAR(decode_frequency({0x7F, 0x7F, 0x7E}), note_hz(128 - 2.0 / 16384), 1e-9);
    // Across the whole range, at awkward fractions: never off by more than half of 100/16384 cent.
    for (double s = 0.0; s < 127.99; s += 0.377) {
        const double cents = 1200.0 * std::log2(decode_frequency(encode_frequency(note_hz(s))) / note_hz(s));
        ASSERT_LE(std::abs(cents), 0.5 * 100.0 / 16384.0 + 1e-9) << s;
    }
}

TEST(MidiTuningBulkDump, LayoutNameAndChecksum) {
    const Frequencies hz = equal_tempered();
    const auto dump = bulk_dump(hz, "Bohlen-Pierce \xC3\xA9 long name", {0x10, 5});
    // 6 header bytes, 16 name bytes, 128 · 3 = 384 note bytes, a checksum at index 406 and F7 at
    // 407: 408 bytes in all.
    ASSERT_EQ(dump.size(), 408u);
    const std::vector<std::uint8_t> head(dump.begin(), dump.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0xF0, 0x7E, 0x10, 0x08, 0x01, 0x05}));
    // Cut to 16 bytes; the two bytes of the accented letter are not ASCII.
    EXPECT_EQ(std::string(dump.begin() + 6, dump.begin() + 22), "Bohlen-Pierce ??");
    // Note 69 at 22 + 3 · 69.
    EXPECT_EQ(dump[22 + 3 * 69], 0x45);
    EXPECT_EQ(dump[22 + 3 * 69 + 1], 0x00);
    EXPECT_EQ(dump[22 + 3 * 127], 0x7F);
    // The checksum is the XOR of bytes 1 to 405, kept to 7 bits. Between F0 and F7, every byte
    // must be at most 0x7F.
    std::uint8_t x = 0;
    for (std::size_t i = 1; i < 406; ++i)
        x ^= dump[i];
    EXPECT_EQ(dump[406], x & 0x7F);
    EXPECT_EQ(dump[407], 0xF7);
    for (std::size_t i = 1; i < 407; ++i)
        ASSERT_LE(dump[i], 0x7F) << i;

    // A short name is padded with spaces to 16 bytes, and ALL_DEVICES puts 0x7F in the device
    // byte.
    const auto short_name = bulk_dump(hz, "12 EDO", {ALL_DEVICES, 0});
    EXPECT_EQ(std::string(short_name.begin() + 6, short_name.begin() + 22), "12 EDO          ");
    EXPECT_EQ(short_name[2], 0x7F);

    // The decoded name keeps the replacement characters, and the table equals what encode_table
    // gives for the same frequencies.
    auto decoded = decode_bulk_dump(dump);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->address.device, 0x10);
    EXPECT_EQ(decoded->address.program, 5);
    EXPECT_EQ(decoded->name, "Bohlen-Pierce ??");
    EXPECT_EQ(decoded->table, encoded(hz));
}

// note_changes returns the number of changed notes, and out.count holds the number of messages.
// Offsetting by 0.000001 semitone (0.0001 cent) is far under one 0.0061-cent step, so both tables
// encode identically.
TEST(MidiTuningNoteChanges, OnlyNotesThatDifferAtTheResolution) {
    const EncodedTable from = encoded(equal_tempered());
    Messages out;

    // A change far below one step (0.0001 cent) is no change.
    EXPECT_EQ(note_changes(from, encoded(equal_tempered(0.000001)), {ALL_DEVICES, 0}, out), 0u);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.size(), 0u);

    Frequencies two = equal_tempered();
    two[3] = note_hz(3.25);
    two[100] = note_hz(99.5);
    // Each message is F0 7F device 08 02 program count, then key plus three bytes for each note,
    // then F7: 8 + 4n bytes. Note 3 at 3.25 gives semitone 3 with 0.25 · 16384 = 4096 = 0x20 0x00.
    // Note 100 at 99.5 gives semitone 0x63 with 0x40 0x00.
    EXPECT_EQ(note_changes(from, encoded(two), {0x01, 0x7F}, out), 2u);
    ASSERT_EQ(out.count, 1);
    const auto m = out.message(0);
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin(), m.end()),
              (std::vector<std::uint8_t>{0xF0, 0x7F, 0x01, 0x08, 0x02, 0x7F, 0x02, 3, 0x03, 0x20, 0x00, 100,
                                         0x63, 0x40, 0x00, 0xF7}));
}

// A shift of 0.1 semitone changes all 128 notes. At most 127 fit in one message, so the first
// holds keys 0 to 126 (8 + 4 · 127 = 516 bytes) and the second holds key 127 alone (12 bytes).
TEST(MidiTuningNoteChanges, AllNotesSplitIntoMessagesOf127) {
    const EncodedTable from = encoded(equal_tempered());
    const EncodedTable to = encoded(equal_tempered(0.1));
    Messages diff, whole;
    EXPECT_EQ(note_changes(from, to, {ALL_DEVICES, 3}, diff), 128u);
    // The overload without a `from` table sends every note. After apply, it must leave the
    // receiver in the same place as the diff does.
    EXPECT_EQ(note_changes(to, {ALL_DEVICES, 3}, whole), 128u);
    for (const Messages* out : {&diff, &whole}) {
        ASSERT_EQ(out->count, 2);
        EXPECT_EQ(out->message(0).size(), 8u + 4 * 127);
        EXPECT_EQ(out->message(1).size(), 12u);
        EXPECT_EQ(out->message(0)[6], 127);
        EXPECT_EQ(out->message(1)[6], 1);
        EXPECT_EQ(out->message(1)[7], 127); // the last key comes alone
        // A receiver that starts from `from` ends exactly at `to`.
        EncodedTable receiver = from;
        for (std::size_t i = 0; i < out->count; ++i)
            ASSERT_TRUE(apply(out->message(i), receiver));
        EXPECT_EQ(receiver, to);
        auto first = decode_note_changes(out->message(0));
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(first->address.program, 3);
        for (std::size_t k = 0; k < first->changes.size(); ++k)
            EXPECT_EQ(first->changes[k].key, k);
    }
}

TEST(MidiTuningDecoding, RefusesBrokenMessages) {
    const auto dump = bulk_dump(equal_tempered(), "x", {ALL_DEVICES, 0});
    Messages one;
    Frequencies changed = equal_tempered();
    // 300 Hz is far from note 60's 261.6 Hz, so exactly one note changes and one message is
    // produced.
    changed[60] = 300.0;
    note_changes(encoded(equal_tempered()), encoded(changed), {ALL_DEVICES, 0}, one);
    const auto change = one.message(0);
    using Bytes = std::vector<std::uint8_t>;
    auto edited = [](auto bytes, std::size_t at, std::uint8_t value) {
        Bytes b(bytes.begin(), bytes.end());
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool bulk;
    };
    // Flipping any byte covered by the checksum, cutting the dump, or losing F7 makes the bulk
    // decoder refuse it. The bulk dump carries 0x01 at byte 4 where a note change carries 0x02. A
    // count of 2 with only one note's bytes does not match the length. 0x80 at index 9, that
    // note's msb, is not a 7-bit data byte.
    const Case cases[] = {
        {"bad checksum", edited(dump, 406, dump[406] ^ 1), true},
        {"data byte changed under the checksum", edited(dump, 100, dump[100] ^ 1), true},
        {"short dump", Bytes(dump.begin(), dump.end() - 2), true},
        {"no F7", edited(dump, 407, 0x00), true},
        {"dump read as note change", Bytes(dump.begin(), dump.end()), false},
        {"count 0", edited(change, 6, 0), false},
        {"count 2 with one note", edited(change, 6, 2), false},
        {"high data byte", edited(change, 9, 0x80), false},
    };
    for (const Case& c : cases) {
        if (c.bulk)
            EXPECT_FALSE(decode_bulk_dump(c.bytes)) << c.what;
        else
            EXPECT_FALSE(decode_note_changes(c.bytes)) << c.what;
    }
    // The unedited message decodes, so each refusal above comes from its one edit.
    EXPECT_TRUE(decode_note_changes(Bytes(change.begin(), change.end())));
}

} // namespace
