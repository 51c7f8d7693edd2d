/*
 * Exercises velto_tuning::prepare, which turns SCL scale text and optional KBM mapping text into
 * 128 MIDI-note frequencies plus the file's degrees, period ratio, mapping fields and per-key map,
 * and the C entry velto_prepare_tuning, which fills caller buffers with the same data. Inputs are
 * built from the shared helpers (TWELVE_EDO, mapping_text, identity_keys), passed to prepare, and
 * checked either by the returned fields or by the exact error string. The error tables are grouped
 * by the stage whose message they expect: size, reference-note and NUL checks first, then range,
 * period, key and frequency checks. Messages are compared verbatim, so changing a message's
 * wording means changing these tables too.
 */
#include "test_texts.hpp"
#include "velto_tuning/prepare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using tuning_test::identity_keys;
using tuning_test::mapping_text;
using tuning_test::TWELVE_EDO;
using velto_tuning::prepare;

namespace {

// Collapses a result into one string so the case tables can use a single EXPECT_EQ. A success
// yields "<no error>", which no expected message matches, so an input that is wrongly accepted
// still fails with a readable diff.
std::string error_of(std::string_view scl, std::optional<std::string_view> kbm = std::nullopt) {
    const auto result = prepare(scl, kbm);
    return result ? "<no error>" : result.error();
}

// A valid twelve-note scale padded with comment lines to exactly `size` bytes.
std::string padded_scale(std::size_t size) {
    // The size argument must be at least the length of TWELVE_EDO plus 2, or the final subtraction
    // below wraps.
    std::string text = TWELVE_EDO;
    const std::string line(99, 'c');
    // Each pass appends a 101-byte comment line ('!', 99 'c', newline) while a whole one still
    // fits.
    while (text.size() + 101 <= size)
        text += "!" + line + "\n";
    // The last line fills the remaining gap exactly; its '!' and '\n' are the 2 subtracted bytes.
    // For 1048576 the loop stops with under 101 bytes left, and this line brings the total to
    // exactly 1048576, as SizeLimits asserts.
    text += "!" + std::string(size - text.size() - 2, 'c') + "\n";
    return text;
}

} // namespace

// With no KBM, A 69 sits at 440 Hz. Note 60 is nine steps lower, 440 * 2^(-9/12) = 261.6255653.
// degrees[i] holds tone i+1 of the file with no leading zero, so index 6 is the seventh tone, 700
// cents. The last tone, 1200 cents, gives period ratio 2.0.
TEST(Prepare, TwelveEqualWithoutMapping) {
    const auto prepared = prepare(TWELVE_EDO, std::nullopt);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_DOUBLE_EQ(prepared->frequencies[69], 440.0);
    EXPECT_NEAR(prepared->frequencies[60], 261.6255653005986, 1e-9);
    EXPECT_DOUBLE_EQ(prepared->period_ratio, 2.0);
    EXPECT_EQ(prepared->degree_count, 12u);
    ASSERT_EQ(prepared->degrees.size(), 12u);
    EXPECT_DOUBLE_EQ(prepared->degrees[6], 700.0);
    EXPECT_DOUBLE_EQ(prepared->degrees[11], 1200.0);
    EXPECT_EQ(prepared->reference_note, 69);
    EXPECT_EQ(prepared->root_note, 60);
    EXPECT_EQ(prepared->reference_frequency, 440.0);
    // The tolerance is relative, 1e-9 of the frequency, so note 0 and note 127 are held to the
    // same precision.
    for (int m = 0; m < 128; ++m) {
        EXPECT_NEAR(prepared->frequencies[m], 440.0 * std::pow(2.0, (m - 69) / 12.0),
                    1e-9 * prepared->frequencies[m]);
    }
}

// A mapping naming 432 Hz at note 69, with map size 0, still gives the same 128 frequencies as no
// mapping. Only reference_frequency carries the 432. The comparison uses an absolute tolerance of
// 1e-9 Hz.
TEST(Prepare, ReferenceFrequencyIsReportedButNotApplied) {
    const std::string kbm = mapping_text(0, 0, 127, 60, 69, "432", 0);
    const auto with_mapping = prepare(TWELVE_EDO, kbm);
    const auto without = prepare(TWELVE_EDO, std::nullopt);
    ASSERT_TRUE(with_mapping.has_value()) << with_mapping.error();
    EXPECT_EQ(with_mapping->reference_frequency, 432.0);
    for (int m = 0; m < 128; ++m)
        EXPECT_NEAR(with_mapping->frequencies[m], without->frequencies[m], 1e-9) << m;
}

// Root 57 and reference 69 are 12 identity keys, one period, apart. Pinning 440 Hz on 69 therefore
// makes note 57 exactly half of it.
TEST(Prepare, MappingFieldsAndExpansion) {
    // Root on A3, A4 pinned, identity keys: reference one repetition above the root.
    const auto prepared =
        prepare(TWELVE_EDO, mapping_text(12, 0, 127, 57, 69, "440.0", 12, identity_keys(12)));
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_EQ(prepared->root_note, 57);
    EXPECT_EQ(prepared->reference_note, 69);
    EXPECT_DOUBLE_EQ(prepared->frequencies[69], 440.0);
    EXPECT_NEAR(prepared->frequencies[57], 220.0, 1e-9);
    // Degrees stay those of the file, never the expanded scale.
    const auto wide = prepare(TWELVE_EDO, mapping_text(2, 0, 127, 60, 60, "440", 0, "0\n24\n"));
    ASSERT_TRUE(wide.has_value()) << wide.error();
    EXPECT_EQ(wide->degree_count, 12u);
    EXPECT_EQ(wide->degrees.size(), 12u);
}

// The file mixes cents lines with the ratios 5/4 and 25/16. degrees[3] is the fourth tone, 5/4,
// stored as 1200 * log2(1.25) = 386.3137 cents, which shows that ratio tones come back converted
// to cents.
TEST(Prepare, ExampleMeantoneFile) {
    const std::string meantone =
        "! meantone-quarter-comma.scl\n!\nQuarter-comma meantone\n 12\n!\n 76.04900\n"
        " 193.15686\n 310.26471\n 5/4\n 503.42157\n 579.47057\n 696.57843\n 25/16\n"
        " 889.73529\n 1006.84314\n 1082.89214\n 2/1\n";
    const auto prepared = prepare(meantone, std::nullopt);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_DOUBLE_EQ(prepared->frequencies[69], 440.0);
    EXPECT_NEAR(prepared->degrees[3], 386.3137138648348, 1e-9);
    // Note 60 is 889.73529 cents below A.
    EXPECT_NEAR(prepared->frequencies[60], 440.0 * std::pow(2.0, -889.73529 / 1200.0), 1e-9);
}

// Both limits are inclusive. Exactly 1 MiB (1048576 bytes) parses and one byte more fails. The
// same message covers an oversized KBM. Scale counts are capped at 4096.
TEST(Prepare, SizeLimits) {
    EXPECT_TRUE(prepare(padded_scale(1048576), std::nullopt).has_value());
    EXPECT_EQ(padded_scale(1048576).size(), 1048576u);
    EXPECT_EQ(error_of(padded_scale(1048577)), "Tuning file exceeds 1 MiB");
    // The mapping holds only '!' bytes. Getting the size message rather than a parse error shows
    // that the mapping's length is checked before its content.
    EXPECT_EQ(error_of(TWELVE_EDO, std::string(1048577, '!')), "Tuning file exceeds 1 MiB");

    // 4096 is the largest count accepted. The last degree is exactly 1200.0 because
    // equal_temperament prints 1200*4096/4096 with six decimals.
    const auto largest = prepare(tuning_test::equal_temperament(4096), std::nullopt);
    ASSERT_TRUE(largest.has_value()) << largest.error();
    EXPECT_EQ(largest->degree_count, 4096u);
    EXPECT_EQ(largest->degrees.size(), 4096u);
    EXPECT_DOUBLE_EQ(largest->degrees[4095], 1200.0);
    EXPECT_EQ(error_of(tuning_test::equal_temperament(4097)), "SCL/KBM size must be at most 4096");
}

TEST(Prepare, FirstLayerErrors) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string scl;
        std::optional<std::string> kbm;
        std::string message;
    };
    // Lines: a comment, map size 0, an empty line, first 0, last 127, a blank-only line, zero note
    // 60. The skipped empty and blank lines prove blanks are passed over, and each case appends
    // one line that becomes the reference note.
    const std::string kbm_head = "! c\n0\n\n0\n127\n  \n60\n";
    // Order matters in these cases. "-1" gives the too-big message, but a count of 20 digits is
    // simply invalid. The reference must lie in -256..255; 2^32 and a leading \x1C are invalid.
    // The reference is checked before the map size 9999, and the size is checked before a NUL
    // byte.
    const Case cases[] = {
        {"count with words", "Desc\n12notes\n", std::nullopt, "Invalid SCL/KBM size"},
        {"count too big", "Desc\n5000\n", std::nullopt, "SCL/KBM size must be at most 4096"},
        {"negative count", "Desc\n-1\n", std::nullopt, "SCL/KBM size must be at most 4096"},
        {"count overflows", "Desc\n99999999999999999999\n", std::nullopt, "Invalid SCL/KBM size"},
        {"blank count line", "Desc\n   \n", std::nullopt, "Invalid SCL/KBM size"},
        {"indented comment skipped", "\u3000! c\nDesc\n \t! c\nabc\n", std::nullopt, "Invalid SCL/KBM size"},
        {"map size", TWELVE_EDO, "! c\n\n5000\n", "SCL/KBM size must be at most 4096"},
        {"map size x", TWELVE_EDO, "x\n0\n127\n60\n69\n440\n0\n", "Invalid SCL/KBM size"},
        {"reference with two numbers", TWELVE_EDO, kbm_head + "69 70\n", "Invalid KBM reference note"},
        {"reference out of range", TWELVE_EDO, kbm_head + "300\n",
         "KBM reference note must be between -256 and 255"},
        {"reference below range", TWELVE_EDO, kbm_head + "-257\n",
         "KBM reference note must be between -256 and 255"},
        {"reference beyond 32 bits", TWELVE_EDO, kbm_head + "4294967296\n", "Invalid KBM reference note"},
        {"ASCII separator is not white space", TWELVE_EDO,
         kbm_head + "\x1C"
                    "69\n",
         "Invalid KBM reference note"},
        {"reference checked before map size", TWELVE_EDO, "9999\n0\n127\n60\nx\n",
         "Invalid KBM reference note"},
        {"NUL in scale", "Desc\n1\n2/1\n\0"s, std::nullopt, "SCL contains a NUL byte"},
        {"NUL in mapping", TWELVE_EDO, mapping_text(0, 0, 127, 60, 69, "440", 0) + "\0"s,
         "KBM contains a NUL byte"},
        {"size checked before NUL", "Desc\n\0"s + "5000\n", std::nullopt, "Invalid SCL/KBM size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent mapping is passed as nullopt, not as an empty view, because empty mapping text
        // is itself an error (see "empty mapping" in BridgeErrors).
        const std::optional<std::string_view> kbm =
            c.kbm ? std::optional<std::string_view>(*c.kbm) : std::nullopt;
        EXPECT_EQ(error_of(c.scl, kbm), c.message);
    }
}

TEST(Prepare, UnicodeWhiteSpaceAroundTheReferenceNote) {
    // No-break space and ideographic space count as white space for the first layer; the reader then
    // rejects the non-ASCII bytes itself.
    EXPECT_EQ(error_of(TWELVE_EDO, "0\n0\n127\n60\n\u00A069\u3000\n440\n0\n"),
              "Invalid line 5. line='\u00A069\u3000'. Bad character is '\uFFFD/-62'");
}

TEST(Prepare, BridgeErrors) {
    struct Case {
        const char* name;
        std::string scl;
        std::optional<std::string> kbm;
        std::string message;
    };
    // With CR-only line ends the 5000 count does not produce the first-stage size message. It is
    // caught later with the "1–4096 intervals" message, so neither check can be dropped on the
    // strength of the other.
    std::string many_cr = "Desc\r5000\r";
    for (int i = 0; i < 5000; ++i)
        many_cr += "1.0\r";
    // One message covers every bad first note, last note, zero note or frequency. The cases differ
    // only in which field breaks: 'x', 128, first above last, zero 0 Hz, or '.' with no digits.
    const std::string range = "Invalid KBM range, reference note, root, or reference frequency";
    const Case cases[] = {
        {"empty mapping", TWELVE_EDO, "",
         "Incomplete KBM stream. Only able to read 0 lines. Read up to map size."},
        {"empty mapping line", TWELVE_EDO, mapping_text(1, 0, 127, 60, 69, "440", 1, "\n\n"),
         "Invalid line 9. line=''. Bad character is '"},
        {"count hidden by CR line ends", many_cr, std::nullopt, "Scale must have 1\u20134096 intervals"},
        {"first note x", TWELVE_EDO, "0\nx\n127\n60\n69\n440\n0\n", range},
        {"last note 128", TWELVE_EDO, mapping_text(0, 0, 128, 60, 69, "440", 0), range},
        {"first after last", TWELVE_EDO, mapping_text(0, 100, 50, 60, 69, "440", 0), range},
        {"zero note 128", TWELVE_EDO, mapping_text(0, 0, 127, 128, 69, "440", 0), range},
        {"zero frequency", TWELVE_EDO, mapping_text(0, 0, 127, 60, 69, "0", 0), range},
        {"no frequency digits", TWELVE_EDO, mapping_text(0, 0, 127, 60, 69, ".", 0), range},
        {"period degree", TWELVE_EDO, mapping_text(0, 0, 127, 60, 69, "440", 5000),
         "KBM formal period degree must be between 0 and 4096"},
        {"period degree x", TWELVE_EDO, "0\n0\n127\n60\n69\n440\nx\n",
         "KBM formal period degree must be between 0 and 4096"},
        {"key too large", TWELVE_EDO, mapping_text(2, 0, 127, 60, 60, "440", 0, "0\n4097\n"),
         "KBM mapped degree exceeds the V1 limit of 4096"},
        {"period degree beyond scale", TWELVE_EDO,
         mapping_text(12, 0, 127, 60, 69, "440", 13, identity_keys(12)),
         "Unable to apply mapping of size 13 to smaller scale of size 12"},
        {"no key left on the keyboard", TWELVE_EDO,
         mapping_text(12, 61, 70, 60, 60, "440", 12, "0\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\n"),
         "KBM maps none of the MIDI notes 0 to 127"},
        {"reference on x key", TWELVE_EDO,
         mapping_text(12, 0, 127, 60, 69, "440.0", 12, "0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n"),
         "Keyboard mapping is tuning an unmapped key. Your tuning mapping is mapping key 69 as the tuning "
         "constant "
         "note, but that is scale note 9 given your scale root of 60 which your mapping does not assign. "
         "Please set "
         "your tuning constant note to a mapped key."},
        {"period ratio 0", "Desc\n1\n-2000000.0\n", std::nullopt, "Invalid scale period"},
        {"negative ratio", "Desc\n2\n3/2\n-2/1\n", std::nullopt, "Invalid scale period"},
        {"overflowing frequency", "Desc\n1\n100000.0\n", std::nullopt,
         "Scale produces an invalid or overflowing frequency"},
        {"invalid tone", "Desc\n2\n100.0\n\xFF\n", std::nullopt,
         "Invalid tone in SCL file.Line 4. Line is '\uFFFD'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string_view> kbm =
            c.kbm ? std::optional<std::string_view>(*c.kbm) : std::nullopt;
        EXPECT_EQ(error_of(c.scl, kbm), c.message);
    }
}

TEST(Prepare, LongMessagesAreCutToTheBuffer) {
    // The cut falls inside a two-byte character: the broken tail becomes U+FFFD.
    std::string tone = "xx";
    while (tone.size() < 3000)
        tone += "\u00E9";
    const std::string message = error_of("Desc\n1\n" + tone + "\n");
    const std::string head = "Invalid tone in SCL file.Line 3. Line is 'xx";
    ASSERT_EQ(message.compare(0, head.size(), head), 0);
    // The limit is 2047 bytes plus 2. The cut leaves one byte of a two-byte é, and replacing it
    // with the three-byte U+FFFD adds 2.
    EXPECT_LE(message.size(), 2047u + 2u);
    EXPECT_EQ(message.substr(message.size() - 3), "\uFFFD");
}

// velto_prepare_tuning returns 0 on failure and 1 on success. It writes the message cut to fit the
// buffer with its terminator, so the 8-byte buffer holds the 7 characters "Invalid". A scale count
// of 0 is the failing input.
TEST(Bridge, NeverThrowsAndCutsTheMessage) {
    double frequencies[128];
    double degrees[4096];
    double period = 0;
    double reference = 0;
    std::int32_t count = 0, note = 0, root = 0;
    // Filled with 'z' so a missing terminator or an unwritten byte shows up in the string compare.
    char small[8] = {'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'};
    bool mapped[128];
    std::int32_t keys[4096];
    // The -1 starting values show that a successful call writes key_count and the range: with no
    // mapping it reports no keys, notes 0..127, and every note mapped.
    std::int32_t key_count = -1, first = -1, last = -1;
    EXPECT_EQ(velto_prepare_tuning("Desc\n0\n", nullptr, frequencies, &period, &count, &note, &root,
                                   &reference, small, sizeof small, degrees, mapped, keys, &key_count, &first,
                                   &last),
              0);
    EXPECT_STREQ(small, "Invalid");
    char buffer[256];
    EXPECT_EQ(velto_prepare_tuning("Desc\n1\n2/1\n", nullptr, frequencies, &period, &count, &note, &root,
                                   &reference, buffer, sizeof buffer, degrees, mapped, keys, &key_count,
                                   &first, &last),
              1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(degrees[0], 1200.0);
    EXPECT_EQ(period, 2.0);
    EXPECT_EQ(key_count, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 127);
    EXPECT_TRUE(std::all_of(mapped, mapped + 128, [](bool m) { return m; }));
}

// Mappings that leave keys without a degree: which notes are unmapped, what they fall back to, and that
// the mapped notes keep their exact pitch.
TEST(Prepare, UnmappedKeysAndPartialRanges) {
    // Slendro-like five notes per octave, laid on the black keys above C 60; C# 61 is the root at 440 Hz.
    const std::string five = "Five\n5\n240.0\n480.0\n720.0\n960.0\n2/1\n";
    // Twelve slots from zero note 60: the white-key slots are 'x', and slots 1, 3, 6, 8, 10 take
    // degrees 0 to 4.
    const std::string black_keys = "x\n0\nx\n1\nx\nx\n2\nx\n3\nx\n4\nx\n";
    // Reference A 69 at 440 Hz, for the mappings whose reference is 69.
    const auto edo = [](int m) { return 440.0 * std::exp2((m - 69) / 12.0); };
    // 440 Hz placed on note 60, for the mapping whose zero and reference note are both 60.
    const auto edo_ref60 = [](int m) { return 440.0 * std::exp2((m - 60) / 12.0); };
    struct Case {
        const char* name;
        std::string scl;
        std::string kbm;
        std::vector<int> unmapped;                 // every unmapped note, in order
        std::vector<std::pair<int, double>> notes; // note and expected frequency (mapped and fallback)
        // Expected per-slot degrees as prepare reports them: -1 for an 'x' slot, and empty when
        // the map size is 0.
        std::vector<std::int32_t> keys;
        // Expected first_note and last_note.
        std::pair<int, int> range;
    };
    std::vector<int> above_126 = {127};
    std::vector<int> key_9;
    // Notes 9, 21, …, 117: slot 9 above each C, since the root 60 is a multiple of 12.
    for (int m = 9; m < 128; m += 12)
        key_9.push_back(m);
    std::vector<int> outside_36_96;
    for (int m = 0; m < 36; ++m)
        outside_36_96.push_back(m);
    for (int m = 97; m < 128; ++m)
        outside_36_96.push_back(m);
    std::vector<int> white_of_black;
    for (int m = 0; m < 128; ++m) {
        // Slots 1, 3, 6, 8, 10 are the mapped black keys; every other note should be unmapped.
        const int key = m % 12;
        if (key != 1 && key != 3 && key != 6 && key != 8 && key != 10) white_of_black.push_back(m);
    }
    // An unmapped note takes the pitch of the nearest mapped note below it, or above it when none
    // lies below. Note 127 takes 126; note 69 takes 68; notes 0 and 35 take 36. In the five-note
    // scale, 73 is one period above 61 (880 Hz), 49 is one below (220 Hz), and note 0 is five
    // periods below 61 (440/32).
    const Case cases[] = {
        {"linear, notes 0 to 126",
         TWELVE_EDO,
         mapping_text(0, 0, 126, 60, 69, "440", 0),
         above_126,
         {{126, edo(126)}, {127, edo(126)}, {69, 440.0}},
         {},
         {0, 126}},
        {"x key 9 from the root",
         TWELVE_EDO,
         mapping_text(12, 0, 127, 60, 60, "440", 12, "0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n"),
         key_9,
         {{60, 440.0}, {68, edo_ref60(68)}, {69, edo_ref60(68)}, {70, edo_ref60(70)}, {9, edo_ref60(8)}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 10, 11},
         {0, 127}},
        {"range 36 to 96",
         TWELVE_EDO,
         mapping_text(0, 36, 96, 60, 69, "440", 0),
         outside_36_96,
         {{0, edo(36)}, {35, edo(36)}, {36, edo(36)}, {96, edo(96)}, {127, edo(96)}},
         {},
         {36, 96}},
        {"five notes on the black keys",
         five,
         mapping_text(12, 0, 127, 60, 61, "440", 5, black_keys),
         white_of_black,
         {{61, 440.0},
          {63, 440.0 * std::exp2(240.0 / 1200.0)},
          {64, 440.0 * std::exp2(240.0 / 1200.0)},
          {65, 440.0 * std::exp2(240.0 / 1200.0)},
          {66, 440.0 * std::exp2(480.0 / 1200.0)},
          {70, 440.0 * std::exp2(960.0 / 1200.0)},
          {73, 880.0},
          {49, 220.0},
          {0, 440.0 / 32.0}}, // note 0 takes note 1's pitch: no mapped note lies below it
         {-1, 0, -1, 1, -1, -1, 2, -1, 3, -1, 4, -1},
         {0, 127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = prepare(c.scl, c.kbm);
        ASSERT_TRUE(prepared.has_value()) << prepared.error();
        std::vector<int> unmapped;
        for (int m = 0; m < 128; ++m) {
            if (!prepared->mapped[static_cast<std::size_t>(m)]) unmapped.push_back(m);
            // Every one of the 128 frequencies must be finite, the fallback notes included.
            EXPECT_TRUE(std::isfinite(prepared->frequencies[static_cast<std::size_t>(m)])) << m;
        }
        EXPECT_EQ(unmapped, c.unmapped);
        for (const auto& [note, hz] : c.notes)
            EXPECT_NEAR(prepared->frequencies[static_cast<std::size_t>(note)], hz, 1e-9 * hz)
                << "note " << note;
        EXPECT_EQ(prepared->keys, c.keys);
        EXPECT_EQ(prepared->first_note, c.range.first);
        EXPECT_EQ(prepared->last_note, c.range.second);
    }
}
