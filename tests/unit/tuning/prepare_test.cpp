#include "test_texts.hpp"
#include "velto_tuning/prepare.hpp"

#include <gtest/gtest.h>

#include <cmath>

using tuning_test::identity_keys;
using tuning_test::mapping_text;
using tuning_test::TWELVE_EDO;
using velto_tuning::prepare;

namespace {

std::string error_of(std::string_view scl, std::optional<std::string_view> kbm = std::nullopt) {
    const auto result = prepare(scl, kbm);
    return result ? "<no error>" : result.error();
}

// A valid twelve-note scale padded with comment lines to exactly `size` bytes.
std::string padded_scale(std::size_t size) {
    std::string text = TWELVE_EDO;
    const std::string line(99, 'c');
    while (text.size() + 101 <= size)
        text += "!" + line + "\n";
    text += "!" + std::string(size - text.size() - 2, 'c') + "\n";
    return text;
}

} // namespace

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
    for (int m = 0; m < 128; ++m) {
        EXPECT_NEAR(prepared->frequencies[m], 440.0 * std::pow(2.0, (m - 69) / 12.0),
                    1e-9 * prepared->frequencies[m]);
    }
}

TEST(Prepare, ReferenceFrequencyIsReportedButNotApplied) {
    const std::string kbm = mapping_text(0, 0, 127, 60, 69, "432", 0);
    const auto with_mapping = prepare(TWELVE_EDO, kbm);
    const auto without = prepare(TWELVE_EDO, std::nullopt);
    ASSERT_TRUE(with_mapping.has_value()) << with_mapping.error();
    EXPECT_EQ(with_mapping->reference_frequency, 432.0);
    for (int m = 0; m < 128; ++m)
        EXPECT_NEAR(with_mapping->frequencies[m], without->frequencies[m], 1e-9) << m;
}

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

TEST(Prepare, SizeLimits) {
    EXPECT_TRUE(prepare(padded_scale(1048576), std::nullopt).has_value());
    EXPECT_EQ(padded_scale(1048576).size(), 1048576u);
    EXPECT_EQ(error_of(padded_scale(1048577)), "Tuning file exceeds 1 MiB");
    EXPECT_EQ(error_of(TWELVE_EDO, std::string(1048577, '!')), "Tuning file exceeds 1 MiB");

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
    const std::string kbm_head = "! c\n0\n\n0\n127\n  \n60\n";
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
    std::string many_cr = "Desc\r5000\r";
    for (int i = 0; i < 5000; ++i)
        many_cr += "1.0\r";
    const std::string range = "Invalid KBM range, reference note, root, or reference frequency";
    const std::string unmapped = "KBM has unmapped MIDI notes; V1 requires all 128 notes for morphing";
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
        {"notes 0 to 126", TWELVE_EDO, mapping_text(0, 0, 126, 60, 69, "440", 0), unmapped},
        {"x key on the keyboard", TWELVE_EDO,
         mapping_text(12, 0, 127, 60, 60, "440", 12, "0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n"), unmapped},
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
    EXPECT_LE(message.size(), 2047u + 2u);
    EXPECT_EQ(message.substr(message.size() - 3), "\uFFFD");
}

TEST(Bridge, NeverThrowsAndCutsTheMessage) {
    double frequencies[128];
    double degrees[4096];
    double period = 0;
    double reference = 0;
    std::int32_t count = 0, note = 0, root = 0;
    char small[8] = {'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'};
    EXPECT_EQ(velto_prepare_tuning("Desc\n0\n", nullptr, frequencies, &period, &count, &note, &root,
                                   &reference, small, sizeof small, degrees),
              0);
    EXPECT_STREQ(small, "Invalid");
    char buffer[256];
    EXPECT_EQ(velto_prepare_tuning("Desc\n1\n2/1\n", nullptr, frequencies, &period, &count, &note, &root,
                                   &reference, buffer, sizeof buffer, degrees),
              1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(degrees[0], 1200.0);
    EXPECT_EQ(period, 2.0);
}
