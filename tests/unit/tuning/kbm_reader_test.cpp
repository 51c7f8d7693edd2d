/*
 * Tests the KBM keyboard-mapping reader through tuning_test's read_text and error_text helpers. It
 * covers the fields filled from a well-formed file, the shapes it accepts, saturation of huge
 * numbers, and the exact TuningError messages for bad characters, short files and a key count that
 * doesn't match. Lines starting with '!' don't fill any field but do count in the line numbers and
 * line counts that the messages report, as the cases with '! c' show.
 */
#include "test_texts.hpp"
#include "tuning_error.hpp"
#include "velto_tuning/tunings.hpp"

#include <gtest/gtest.h>

using tuning_test::mapping_text;
using Tunings::KeyboardMapping;
using Tunings::readKBMStream;
using Tunings::TuningError;

namespace {

// Every test reads through readKBMStream; error_of returns the message that error_text gets from
// the throwing read.
KeyboardMapping read(const std::string& text) { return tuning_test::read_text(readKBMStream, text); }

std::string error_of(const std::string& text) {
    return tuning_test::error_text([&] { read(text); });
}

// The tenth key line is 'x', which the reader stores as -1 for an unmapped key.
const std::string EXAMPLE =
    "! example.kbm\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n";

} // namespace

TEST(KbmReader, ReadsTheExample) {
    const KeyboardMapping mapping = read(EXAMPLE);
    EXPECT_EQ(mapping.map_size, 12);
    EXPECT_EQ(mapping.first_midi_note, 0);
    EXPECT_EQ(mapping.last_midi_note, 127);
    EXPECT_EQ(mapping.zero_note, 60);
    EXPECT_EQ(mapping.reference_note, 69);
    EXPECT_EQ(mapping.reference_frequency, 440.0);
    // 440 / 8.17579891564371; the formula, not a rounded example value.
    EXPECT_NEAR(mapping.reference_pitch, 53.81737057623773, 1e-12);
    EXPECT_EQ(mapping.period_degree, 12);
    EXPECT_EQ(mapping.keys, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 10, 11}));
    // raw_text keeps the whole input, the comment line included, while name stays empty.
    EXPECT_EQ(mapping.raw_text, EXAMPLE);
    EXPECT_TRUE(mapping.name.empty());
}

TEST(KbmReader, AcceptedShapes) {
    // A linear mapping needs no keys; later lines are ignored, whatever they hold.
    KeyboardMapping mapping = read(mapping_text(0, 0, 127, 60, 69, "440", 0, "garbage\t-x\n\n"));
    EXPECT_EQ(mapping.map_size, 0);
    EXPECT_TRUE(mapping.keys.empty());

    // A negative reference note, also after blanks.
    EXPECT_EQ(read(mapping_text(0, 0, 127, 60, -3, "440", 0)).reference_note, -3);
    // Spaces before a negative reference note are allowed; a tab in the same place is refused, as
    // the invalid-character cases show.
    EXPECT_EQ(read("0\n0\n127\n60\n   -3\n440\n0\n").reference_note, -3);

    // An empty line after the last key; CR LF line ends.
    mapping = read("2\r\n0\r\n127\r\n60\r\n60\r\n261.6\r\n2\r\n0\r\nx\r\n\r\n");
    EXPECT_EQ(mapping.keys, (std::vector<std::int32_t>{0, -1}));
    EXPECT_EQ(mapping.reference_frequency, 261.6);
    EXPECT_EQ(mapping.raw_text, "2\n0\n127\n60\n60\n261.6\n2\n0\nx\n\n");
}

TEST(KbmReader, InvalidCharacters) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // Each message gives the bad character and its value; the byte above 127 shows as -61, so the
    // value is taken as a signed char.
    const Case cases[] = {
        {"minus outside the reference note", "! c\n-3\n",
         "Invalid line 2. line='-3'. Bad character is '-/45'"},
        {"minus in a key", mapping_text(1, 0, 127, 60, 60, "440", 1, "-3\n"),
         "Invalid line 9. line='-3'. Bad character is '-/45'"},
        {"second minus", "0\n0\n127\n60\n-3-\n", "Invalid line 5. line='-3-'. Bad character is '-/45'"},
        {"tab", "12\n0\t\n", "Invalid line 2. line='0\t'. Bad character is '\t/9'"},
        {"tab before the reference note", "0\n0\n127\n60\n\t-3\n",
         "Invalid line 5. line='\t-3'. Bad character is '\t/9'"},
        {"unit after frequency", "0\n0\n127\n60\n69\n440 Hz\n",
         "Invalid line 6. line='440 Hz'. Bad character is 'H/72'"},
        {"plus sign", "+12\n", "Invalid line 1. line='+12'. Bad character is '+/43'"},
        {"x in a longer line", "x1\n", "Invalid line 1. line='x1'. Bad character is 'x/120'"},
        {"byte above 127", "1\xC3\xA9\n", "Invalid line 1. line='1\xC3\xA9'. Bad character is '\xC3/-61'"},
        {"empty header line", "12\n\n", "Invalid line 2. line=''. Bad character is '\0/0'"s},
        {"empty key line", mapping_text(2, 0, 127, 60, 60, "440", 2, "0\n\n1\n"),
         "Invalid line 10. line=''. Bad character is '\0/0'"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.text), c.message);
    }
}

// what() is read as a C string, so the message stops at the NUL that an empty line reports as its
// bad character.
TEST(KbmReader, EmptyLineMessageStopsAtNulForCStringReaders) {
    try {
        read("12\n\n");
        FAIL() << "no error";
    } catch (const TuningError& error) {
        EXPECT_STREQ(error.what(), "Invalid line 2. line=''. Bad character is '");
    }
}

TEST(KbmReader, IncompleteFiles) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Each message counts the lines read, comment lines included, and names the field the reader
    // was about to fill.
    const Case cases[] = {
        {"", "Incomplete KBM stream. Only able to read 0 lines. Read up to map size."},
        {"12\n", "Incomplete KBM stream. Only able to read 1 lines. Read up to first midi note."},
        {"12\n0\n", "Incomplete KBM stream. Only able to read 2 lines. Read up to last midi note."},
        {"12\n0\n127\n", "Incomplete KBM stream. Only able to read 3 lines. Read up to scale zero note."},
        {"! c\n12\n0\n127\n",
         "Incomplete KBM stream. Only able to read 4 lines. Read up to scale zero note."},
        {"12\n0\n127\n60\n",
         "Incomplete KBM stream. Only able to read 4 lines. Read up to scale reference note."},
        {"12\n0\n127\n60\n69\n",
         "Incomplete KBM stream. Only able to read 5 lines. Read up to scale reference frequency."},
        {"12\n0\n127\n60\n69\n440\n",
         "Incomplete KBM stream. Only able to read 6 lines. Read up to scale degree."},
        {mapping_text(12, 0, 127, 60, 69, "440", 12, tuning_test::identity_keys(11)),
         "Different number of keys than mapping file indicates. Count is 12 and we parsed 11 keys."},
        {"x\n0\n127\n60\n69\n440\n0\n1\n2\n",
         "Different number of keys than mapping file indicates. Count is -1 and we parsed 2 keys."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of(c.text), c.message);
    }
}

TEST(KbmReader, HugeValuesSaturate) {
    // 2^32 must not wrap to 0 and pass for a valid first note.
    const KeyboardMapping mapping = read("0\n4294967296\n127\n60\n69\n440\n0\n");
    EXPECT_EQ(mapping.first_midi_note, INT32_MAX);
}
