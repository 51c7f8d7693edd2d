/*
 * Checks the tables a Tuning builds from a scale and a keyboard mapping: log2 and ratio against
 * MIDI_NOTE_ZERO_HZ, and scalePosition, each read by table index, where entry() turns a MIDI note
 * into that index. The helpers parse one twelve-note scale once, write mapping text through
 * mapping_text with the whole keyboard mapped, and turn a throwing constructor into its message.
 * Cases compare explicit mappings with the generated linear one, move the reference note away from
 * the root, stretch or shorten the repetition, leave keys unmapped, and pin every error message
 * word for word.
 */
#include "test_texts.hpp"
#include "tuning_error.hpp"
#include "velto_tuning/tunings.hpp"

#include <gtest/gtest.h>

#include <cmath>

using tuning_test::identity_keys;
using tuning_test::mapping_text;
using Tunings::KeyboardMapping;
using Tunings::Scale;
using Tunings::Tuning;

namespace {

// The function-local static is parsed on the first call only, and every test then shares the same
// Scale object.
const Scale& twelve() {
    static const Scale scale = Tunings::readSCLText(tuning_test::TWELVE_EDO);
    return scale;
}

// Arguments are put into mapping_text's order, with first and last notes fixed at 0 and 127;
// period 0 and "440" are the defaults most tests keep.
KeyboardMapping mapping(int size, int zero, int reference, const std::string& keys, int period = 0,
                        const std::string& freq = "440") {
    return Tunings::readKBMText(mapping_text(size, 0, 127, zero, reference, freq, period, keys));
}

// The result is "<no error>" when construction succeeds, so a missing throw shows up as a
// mismatched message.
std::string error_of(const Scale& scale, const KeyboardMapping& map) {
    return tuning_test::error_text([&] { Tuning tuning(scale, map, false); });
}

// For example, entry(69) is 69 + TABLE_OFFSET, the index at which the tables hold MIDI note 69.
constexpr int entry(int note) {
    return note + Tunings::TABLE_OFFSET;
}

} // namespace

TEST(LinearMapping, GeneratedText) {
    const KeyboardMapping map = Tunings::startScaleOnAndTuneNoteTo(60, 69, 440.0);
    EXPECT_EQ(map.name, "Mapping from patch");
    EXPECT_EQ(map.map_size, 0);
    EXPECT_EQ(map.first_midi_note, 0);
    EXPECT_EQ(map.last_midi_note, 127);
    EXPECT_EQ(map.zero_note, 60);
    EXPECT_EQ(map.reference_note, 69);
    EXPECT_EQ(map.reference_frequency, 440.0);
    // The generated text is compared byte for byte, so any change to its layout, comment lines or
    // number format fails here.
    EXPECT_EQ(map.raw_text, "! Automatically generated mapping, tuning note 69 to 440 Hz\n"
                            "!\n"
                            "! Size of map\n0\n"
                            "! First and last MIDI notes to map - map the entire keyboard\n0\n127\n"
                            "! Middle note where the first entry in the scale is mapped.\n60\n"
                            "! Reference note where frequency is fixed\n69\n"
                            "! Frequency for MIDI note 69\n440\n"
                            "! Scale degree for formal octave. This is an empty mapping, so:\n0\n"
                            "! Mapping. This is an empty mapping so list no keys\n");
    // Six significant digits, as the generated text has always had.
    EXPECT_EQ(Tunings::startScaleOnAndTuneNoteTo(60, 69, 432.123456).reference_frequency, 432.123);
}

// Note 60 is the zero note and 69 the reference, so entry 316 (position 0) is note 60 and entry
// 325 holds 440 Hz; twelve steps make one octave, and note 60 sits 5 octaves (ratio 32) above
// MIDI_NOTE_ZERO_HZ.
TEST(TuningTable, TwelveEqualLinear) {
    const Tuning tuning(twelve(), Tunings::startScaleOnAndTuneNoteTo(60, 69, 440.0));
    EXPECT_NEAR(tuning.ratio(325), 440.0 / Tunings::MIDI_NOTE_ZERO_HZ, 1e-12);
    EXPECT_DOUBLE_EQ(tuning.log2(316), 5.0);
    EXPECT_DOUBLE_EQ(tuning.ratio(316), 32.0);
    EXPECT_EQ(tuning.scalePosition(317), 1);
    EXPECT_EQ(tuning.scalePosition(316), 0);
    EXPECT_EQ(tuning.scalePosition(325), 9);
    // Every entry lies on that one line: i = 315 gives log2 5 - 1/12, and position ((-1 % 12) +
    // 12) % 12 = 11, because C++ % keeps the sign of a negative left operand.
    for (int i = 0; i < Tunings::TABLE_SIZE; ++i) {
        EXPECT_NEAR(tuning.log2(i), 5.0 + (i - 316) / 12.0, 1e-9) << i;
        EXPECT_EQ(tuning.scalePosition(i), ((i - 316) % 12 + 12) % 12) << i;
    }
    // Stored copies are the arguments, unchanged.
    EXPECT_EQ(tuning.scale().count, 12);
    EXPECT_EQ(tuning.mapping().map_size, 0);
}

TEST(TuningTable, ReferenceBelowTheRootInALinearMapping) {
    // Zero note 60 with reference 48: key 48 is pinned to 440 Hz, and the root twelve keys up
    // lands an octave higher at 880 Hz, while 48 keeps position 0.
    const Tuning tuning(twelve(), Tunings::startScaleOnAndTuneNoteTo(60, 48, 440.0));
    EXPECT_NEAR(tuning.ratio(entry(48)) * Tunings::MIDI_NOTE_ZERO_HZ, 440.0, 1e-9);
    EXPECT_NEAR(tuning.ratio(entry(60)) * Tunings::MIDI_NOTE_ZERO_HZ, 880.0, 1e-9);
    EXPECT_EQ(tuning.scalePosition(entry(48)), 0);
}

TEST(TuningTable, IdentityMappingsMatchTheLinearMapping) {
    const Tuning linear(twelve(), Tunings::startScaleOnAndTuneNoteTo(60, 69, 440.0));
    struct Case {
        int size;
        int zero;
        int reference;
        int period;
    };
    // Reference 81 moves the zero note to 72; reference 72 leaves it (r - z = M); 0 needs 60 moves.
    const Case cases[] = {
        {12, 60, 69, 12}, {12, 60, 69, 0}, {12, 60, 81, 12}, {12, 60, 72, 12}, {12, 60, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        // For each case an explicit twelve-key identity mapping must give the same log2 and
        // position at every index as the generated linear mapping with the same zero and reference
        // notes.
        const KeyboardMapping map = mapping(c.size, c.zero, c.reference, identity_keys(c.size), c.period);
        const Tuning tuning(twelve(), map);
        const Tuning same_linear(twelve(), Tunings::startScaleOnAndTuneNoteTo(c.zero, c.reference, 440.0));
        for (int i = 0; i < Tunings::TABLE_SIZE; ++i) {
            EXPECT_NEAR(tuning.log2(i), same_linear.log2(i), 1e-9) << i;
            EXPECT_EQ(tuning.scalePosition(i), same_linear.scalePosition(i)) << i;
        }
        // Whatever the reference key, it sounds at 440 Hz.
        EXPECT_NEAR(tuning.ratio(entry(c.reference)) * Tunings::MIDI_NOTE_ZERO_HZ, 440.0, 1e-9);
    }
    // With reference 81, key 82 is one twelfth of an octave above it, and its position is (82 -
    // 60) mod 12 = 10, counted from the zero note 60 rather than from the reference.
    const Tuning a(twelve(), mapping(12, 60, 81, identity_keys(12), 12));
    EXPECT_NEAR(a.log2(entry(82)) - a.log2(entry(81)), 1.0 / 12.0, 1e-12);
    EXPECT_EQ(a.scalePosition(entry(82)), 10);
}

TEST(TuningTable, ReferenceOneRepetitionAboveTheRoot) {
    // Root on A3, A4 pinned: the root must sound an octave below the reference, not at it.
    const Tuning tuning(twelve(), mapping(12, 57, 69, identity_keys(12), 12));
    EXPECT_NEAR(tuning.ratio(entry(69)) * Tunings::MIDI_NOTE_ZERO_HZ, 440.0, 1e-9);
    EXPECT_NEAR(tuning.ratio(entry(57)) * Tunings::MIDI_NOTE_ZERO_HZ, 220.0, 1e-9);
    EXPECT_NEAR(tuning.ratio(entry(68)) * Tunings::MIDI_NOTE_ZERO_HZ, 440.0 * std::pow(2.0, -1.0 / 12.0),
                1e-9);
    // Key 69 is twelve keys, one full repetition, above root 57, so it reads position 0, while key
    // 68 reads 11, the last degree of the repetition below.
    EXPECT_EQ(tuning.scalePosition(entry(69)), 0);
    EXPECT_EQ(tuning.scalePosition(entry(68)), 11);
}

TEST(TuningTable, MapSizeOneReachesSixtyKeysAway) {
    // A one-key map with period degree 12 gives each key a whole period; reference 0 sits 60 keys
    // below root 60 and still gets 440 Hz.
    const Tuning tuning(twelve(), mapping(1, 60, 0, "0\n", 12));
    EXPECT_NEAR(tuning.ratio(entry(0)) * Tunings::MIDI_NOTE_ZERO_HZ, 440.0, 1e-9);
    // Every key plays the period: one octave per key.
    EXPECT_NEAR(tuning.log2(entry(1)) - tuning.log2(entry(0)), 1.0, 1e-12);
}

TEST(TuningTable, KeysBeyondOnePeriodExpandTheScale) {
    // Twelve keys reaching degree 24 of a twelve-note scale: two periods per repetition.
    const std::string keys = "0\n2\n4\n6\n8\n10\n12\n14\n16\n18\n20\n24\n";
    const Tuning tuning(twelve(), mapping(12, 60, 60, keys, 0));
    // Key 61 is map entry 1, degree 2, so it is 2/12 of an octave above the root.
    EXPECT_NEAR(tuning.log2(entry(61)) - tuning.log2(entry(60)), 2.0 / 12.0, 1e-12);
    EXPECT_NEAR(tuning.log2(entry(71)) - tuning.log2(entry(60)), 2.0, 1e-12); // degree 24
    EXPECT_NEAR(tuning.log2(entry(72)) - tuning.log2(entry(60)), 2.0,
                1e-12); // next repetition starts 2 octaves up
    // Key 73 starts from the next repetition, two octaves up, and adds degree 2 again.
    EXPECT_NEAR(tuning.log2(entry(73)) - tuning.log2(entry(60)), 2.0 + 2.0 / 12.0, 1e-12);
    // Positions report the expanded degree: key 67 is map entry 7, degree 14, past the twelve
    // notes of the argument scale.
    EXPECT_EQ(tuning.scalePosition(entry(61)), 2);
    EXPECT_EQ(tuning.scalePosition(entry(67)), 14);
    // The stored mapping and scale are the unexpanded arguments.
    EXPECT_EQ(tuning.scale().count, 12);
    EXPECT_EQ(tuning.mapping().period_degree, 0);
}

TEST(TuningTable, PeriodDegreeOtherThanMapSize) {
    // Seven white keys per octave: period degree 12 with a map size of 7.
    const Tuning tuning(twelve(), mapping(7, 60, 60, "0\n2\n4\n5\n7\n9\n11\n", 12));
    // The first seven keys take the listed degrees; keys 67 and 68 repeat entries 0 and 1 one
    // period (12 degrees) higher, at 12 and 14.
    const double steps[] = {0, 2, 4, 5, 7, 9, 11, 12, 14};
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(tuning.log2(entry(60 + k)) - tuning.log2(entry(60)), steps[k] / 12.0, 1e-12) << k;
    }
    // Key 59 is map entry 6 of the repetition below: degree 11 minus the period of 12 gives -1.
    EXPECT_NEAR(tuning.log2(entry(59)) - tuning.log2(entry(60)), -1.0 / 12.0, 1e-12);
}

TEST(TuningTable, UnmappedKeys) {
    // The "x" leaves map entry 9 unmapped; with root 60 and twelve keys, notes 69, 57 and 81 all
    // fall on that entry (9, -3 and 21 mod 12).
    const std::string keys = "0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n";
    const Tuning tuning(twelve(), mapping(12, 60, 60, keys, 12));
    // Every unmapped key reads position -1 and the same log2: one octave below the log2 of 440 Hz
    // over MIDI_NOTE_ZERO_HZ.
    const double pitch_offset = std::log2(440.0 / Tunings::MIDI_NOTE_ZERO_HZ) - 1.0;
    for (int note : {69, 57, 81}) {
        EXPECT_EQ(tuning.scalePosition(entry(note)), -1) << note;
        EXPECT_NEAR(tuning.log2(entry(note)), pitch_offset, 1e-12);
    }
    // Key 70 is entry 10 and is mapped, so the hole at entry 9 leaves its neighbours alone.
    EXPECT_EQ(tuning.scalePosition(entry(70)), 10);
}

TEST(TuningTable, Errors) {
    const std::string with_x = "0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n";
    // The parsed mapping is then edited so that the reference note, 1100, lies 1040 keys from the
    // root of a one-key map.
    KeyboardMapping far = mapping(1, 60, 0, "0\n", 1);
    far.reference_note = 1100;
    struct Case {
        const char* name;
        Scale scale;
        KeyboardMapping map;
        std::string message;
    };
    // The default-constructed scale and mapping give the empty-scale message; reference 9 is 51
    // keys below root 60, and -51 mod 12 is again entry 9, the "x"; period degree 13 exceeds the
    // twelve-note scale.
    const Case cases[] = {
        {"empty scale", Scale{}, KeyboardMapping{},
         "Unable to tune to a scale with no notes. Your scale provided 0 notes."},
        {"unmapped reference", twelve(), mapping(12, 60, 69, with_x, 12),
         "Keyboard mapping is tuning an unmapped key. Your tuning mapping is mapping key 69 as the tuning "
         "constant "
         "note, but that is scale note 9 given your scale root of 60 which your mapping does not assign. "
         "Please set "
         "your tuning constant note to a mapped key."},
        {"unmapped reference after shifting", twelve(), mapping(12, 60, 9, with_x, 12),
         "Keyboard mapping is tuning an unmapped key. Your tuning mapping is mapping key 9 as the tuning "
         "constant "
         "note, but that is scale note 9 given your scale root of 60 which your mapping does not assign. "
         "Please set "
         "your tuning constant note to a mapped key."},
        {"period degree beyond the scale", twelve(), mapping(12, 60, 69, identity_keys(12), 13),
         "Unable to apply mapping of size 13 to smaller scale of size 12"},
        {"too far", twelve(), far,
         "Keyboard mapping cannot reach the tuning constant note. The mapping has 1 keys starting at 60, and "
         "the "
         "tuning constant note is 1100, which is too far away to map."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are compared whole, so any change of wording in the error texts shows up here.
        EXPECT_EQ(error_of(c.scale, c.map), c.message);
    }
}
