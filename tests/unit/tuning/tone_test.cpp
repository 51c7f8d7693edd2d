/*
 * Tests Tunings::toneFromString, which parses one SCL tone line into a Tone: lines holding a '.'
 * are read as cents and the rest as ratios, with trailing words and '!' comments left out. The
 * same file checks that TuningError keeps text past a NUL byte, the fields and raw text of a
 * default KeyboardMapping, and that number output and parsing ignore the global C++ locale.
 */
#include "tuning_error.hpp"
#include "velto_tuning/tunings.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

using Tunings::Tone;
using Tunings::toneFromString;
using Tunings::TuningError;

namespace {

// Captures the error text thrown for one line parsed with the given line number.
std::string error_of(std::string_view line, int line_number) {
    return tuning_test::error_text([&] { toneFromString(line, line_number); });
}

} // namespace

TEST(Tone, DefaultIsUnison) {
    const Tone tone;
    EXPECT_EQ(tone.kind, Tone::Ratio);
    EXPECT_EQ(tone.cents, 0.0);
    EXPECT_EQ(tone.numerator, 1);
    EXPECT_EQ(tone.denominator, 1);
    EXPECT_EQ(tone.source_text, "1/1");
    // octave_value is cents/1200 + 1, so the unison gives 1.0.
    EXPECT_EQ(tone.octave_value, 1.0);
}

TEST(Tone, Ratios) {
    struct Case {
        const char* line;
        std::int64_t numerator;
        std::int64_t denominator;
        double cents;
    };
    // Cents are 1200 * log2(n/d); 3/2 gives 701.955. Leading blanks, a '+' and a blank after '/'
    // are allowed. Trailing words are ignored, and ',' ends the number, so "1,5" is just 1. Two
    // negative parts give the same value as two positive ones.
    const Case cases[] = {
        {"3/2", 3, 2, 701.9550008653874},
        {"2", 2, 1, 1200.0},
        {"3/2 perfect fifth", 3, 2, 701.9550008653874},
        {"  5/4", 5, 4, 386.3137138648348},
        {"1,5", 1, 1, 0.0},
        {"+3/ 2", 3, 2, 701.9550008653874},
        {"-3/-2", -3, -2, 701.9550008653874},
        {"81/80 ! syntonic comma", 81, 80, 21.50628959671485},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Tone tone = toneFromString(c.line, 4);
        EXPECT_EQ(tone.kind, Tone::Ratio);
        EXPECT_EQ(tone.numerator, c.numerator);
        EXPECT_EQ(tone.denominator, c.denominator);
        EXPECT_NEAR(tone.cents, c.cents, 1e-9);
        EXPECT_DOUBLE_EQ(tone.octave_value, tone.cents / 1200.0 + 1.0);
        EXPECT_EQ(tone.source_text, c.line);
        EXPECT_EQ(tone.line_number, 4);
    }
    // octave_value is not the ratio: for 3/2 it is 701.955/1200 + 1 = 1.58496.
    EXPECT_NEAR(toneFromString("3/2", 1).octave_value, 1.5849625007211562, 1e-12);
}

TEST(Tone, OneNegativePartGivesNotANumber) {
    // With one negative part the ratio is negative and its log2 is NaN; the line is still
    // accepted.
    EXPECT_TRUE(std::isnan(toneFromString("-3/2", 1).cents));
}

TEST(Tone, Cents) {
    struct Case {
        const char* line;
        double cents;
    };
    // The number is read as far as it parses. A bare '.' or a missing mantissa gives 0, an
    // exponent with no digits is dropped, a second '.' or a '/' ends the number, and an
    // overflowing value clamps to the largest double.
    const Case cases[] = {
        {"700.0", 700.0},
        {"700.0 cents", 700.0},
        {"   700.0", 700.0},
        {"\t700.0 cents", 700.0},
        {"700.", 700.0},
        {".", 0.0},
        {"100.0 ! fifth note", 100.0},
        {"-50.5", -50.5},
        {"+.5", 0.5},
        {"1.5e2", 150.0},
        {"1.5e", 0.0},
        {"1.5e+", 0.0},
        {"0012.25", 12.25},
        {"abc.def", 0.0},
        {"1.2.3", 1.2},
        {"3.0/2", 3.0},
        {"1e400.", 1.7976931348623157e308},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Tone tone = toneFromString(c.line, 2);
        EXPECT_EQ(tone.kind, Tone::Cents);
        EXPECT_DOUBLE_EQ(tone.cents, c.cents);
        EXPECT_EQ(tone.numerator, 1);
        EXPECT_EQ(tone.denominator, 1);
        EXPECT_EQ(tone.source_text, c.line);
        EXPECT_DOUBLE_EQ(tone.octave_value, c.cents / 1200.0 + 1.0);
    }
}

TEST(Tone, InvalidRatios) {
    struct Case {
        const char* line;
        int line_number;
        const char* message;
    };
    // A zero numerator or denominator, an empty line, or a line that is only a comment fails. A
    // negative line number leaves out the "Line N." part. The echoed line is cut at '!' but keeps
    // the blank before it.
    const Case cases[] = {
        {"0/5", 7, "Invalid tone in SCL file.Line 7. Line is '0/5'."},
        {"5/0", 3, "Invalid tone in SCL file.Line 3. Line is '5/0'."},
        {"", 12, "Invalid tone in SCL file.Line 12. Line is ''."},
        {"! note", 5, "Invalid tone in SCL file.Line 5. Line is ''."},
        {"x", -1, "Invalid tone in SCL file. Line is 'x'."},
        {"x ! comment", 0, "Invalid tone in SCL file.Line 0. Line is 'x '."},
        {"   ", 9, "Invalid tone in SCL file.Line 9. Line is '   '."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(error_of(c.line, c.line_number), c.message);
    }
}

TEST(Tone, HugeIntegersSaturateInsteadOfWrapping) {
    // Digits past INT64_MAX clamp to it rather than wrapping.
    const Tone tone = toneFromString("99999999999999999999999/1", 1);
    EXPECT_EQ(tone.numerator, INT64_MAX);
    // A value of 2^64 must not wrap to 0 (which would turn a valid line into an error).
    EXPECT_NO_THROW(toneFromString("18446744073709551616", 1));
}

TEST(Tone, TuningErrorKeepsTextWithNulByte) {
    // what() stops at the NUL as any C string does, while text() keeps all 12 bytes.
    const TuningError error(std::string_view("before\0after", 12));
    EXPECT_STREQ(error.what(), "before");
    EXPECT_EQ(error.text().size(), 12u);
}

// The default root and reference are both note 60 at 261.62556530059874 Hz, while raw_text writes
// that frequency rounded to 261.626.
TEST(KeyboardMappingDefault, IsTheStandardMapping) {
    const Tunings::KeyboardMapping mapping;
    EXPECT_EQ(mapping.map_size, 0);
    EXPECT_EQ(mapping.first_midi_note, 0);
    EXPECT_EQ(mapping.last_midi_note, 127);
    EXPECT_EQ(mapping.zero_note, 60);
    EXPECT_EQ(mapping.reference_note, 60);
    EXPECT_EQ(mapping.reference_frequency, 261.62556530059874);
    EXPECT_EQ(mapping.reference_pitch, 32.0);
    EXPECT_EQ(mapping.period_degree, 0);
    EXPECT_TRUE(mapping.keys.empty());
    EXPECT_TRUE(mapping.name.empty());
    EXPECT_EQ(mapping.raw_text, "! Default KBM file\n0\n0\n127\n60\n60\n261.626\n0\n");
}

namespace {

// Decimal comma and digit grouping: what a German global locale would give the C++ streams.
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(KeyboardMappingDefault, TextIgnoresProcessLocale) {
    // std::locale takes ownership of the facet created with new. The previous locale is restored
    // before any check runs, so later tests see the original locale.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    const Tunings::KeyboardMapping mapping = Tunings::startScaleOnAndTuneNoteTo(60, 69, 1234.5);
    const Tunings::KeyboardMapping standard;
    const Tone tone = toneFromString("700.5", 1);
    std::locale::global(previous);
    EXPECT_EQ(standard.raw_text, "! Default KBM file\n0\n0\n127\n60\n60\n261.626\n0\n");
    EXPECT_EQ(mapping.reference_frequency, 1234.5);
    // 1234.5 must be written with '.' and no digit grouping, even under the comma locale.
    EXPECT_NE(mapping.raw_text.find("\n1234.5\n"), std::string::npos);
    EXPECT_EQ(tone.cents, 700.5);
}
