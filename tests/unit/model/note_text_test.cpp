/*
 * Checks how a typed scale note is read. parse_typed_note accepts a ratio, a whole number or
 * cents, with an optional unit suffix and a decimal comma. It turns the input into a Scala line
 * and a label, and the line must read back through read_note_line as the same note. Each refusal
 * carries one of three fixed messages. The file also checks per-note labels of whole scales, the
 * label list that a ValidatedScale keeps and shares with its copies, and names for equal
 * divisions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harmel_core/note_text.hpp"
#include "harmel_core/tuning.hpp"
#include "harmel_test/comma_locale.hpp"

namespace harmel_core {
namespace {

// Dividing the natural log by ln 2 gives log2, so ratio_cents(3, 2) ≈ 701.955.
double ratio_cents(double n, double d) {
    return 1200.0 * std::log(n / d) / 0.6931471805599453;
}

constexpr const char* NEITHER = "Type a ratio such as 5/4 or cents such as 386.3";
constexpr const char* NOT_POSITIVE = "A ratio needs whole numbers above 0, such as 5/4.";
// 999999999999999999 (18 digits) is accepted, while 10^18 (19 digits) is refused with this
// message.
constexpr const char* TOO_LARGE = "Keep each number of a ratio to at most 18 digits.";

struct Accepted {
    const char* typed;
    const char* unit;
    const char* line;  // what a Scala file will hold
    const char* label; // what is shown for it
    double cents;
    bool ratio;
};

void check_accepted(const Accepted& c) {
    SCOPED_TRACE(c.typed);
    const auto note = parse_typed_note(c.typed, c.unit);
    ASSERT_TRUE(note) << note.error();
    EXPECT_EQ(note->line, c.line);
    EXPECT_EQ(note_label(*note), c.label);
    EXPECT_NEAR(note->cents, c.cents, 1e-9);
    EXPECT_EQ(note->is_ratio(), c.ratio);
    // The line reads back, through the Scala reader's own rule, to the very same note.
    const auto reread = read_note_line(note->line);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, *note);
}

// A whole number such as "2" keeps "2" as its line but is labelled "2/1" and counts as a ratio.
// Spaces and a leading zero in "9 / 08" are dropped. A comma becomes a point, and a leading '+' is
// dropped. "700." keeps its point in the line but shows as "700.0". Cents labels have one decimal,
// so 1901.955 shows as 1902.0. The unit is stripped only when it is passed as `unit`.
const Accepted ACCEPTED[] = {
    {"9/8", "", "9/8", "9/8", ratio_cents(9, 8), true},
    {" 7/4 ", "", "7/4", "7/4", ratio_cents(7, 4), true},
    {"3/1", "", "3/1", "3/1", ratio_cents(3, 1), true},
    {"2", "", "2", "2/1", 1200.0, true},
    {"9 / 08", "", "9/8", "9/8", ratio_cents(9, 8), true},
    {"386.3", "", "386.3", "386.3", 386.3, false},
    {"386,3", "", "386.3", "386.3", 386.3, false},
    {"+700.", "", "700.", "700.0", 700.0, false},
    {"-15.5", "", "-15.5", "-15.5", -15.5, false},
    {"1200.0 c", " c", "1200.0", "1200.0", 1200.0, false},
    {"1901,955c", " c", "1901.955", "1902.0", 1901.955, false},
    {"3/2 c", " c", "3/2", "3/2", ratio_cents(3, 2), true},
    {"999999999999999999/1", "", "999999999999999999/1", "999999999999999999/1",
     ratio_cents(999999999999999999.0, 1), true},
};

TEST(TypedNote, RatiosWholeNumbersAndCentsAreRead) {
    for (const Accepted& c : ACCEPTED)
        check_accepted(c);
}

// The same table must give identical lines, labels and cents under a decimal-comma LC_NUMERIC.
TEST(TypedNote, ReadsTheSameUnderADecimalCommaLocale) {
    const harmel_test::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
    for (const Accepted& c : ACCEPTED)
        check_accepted(c);
}

TEST(TypedNote, RefusalsSayWhatToType) {
    // Zero and negative parts give NOT_POSITIVE, but a leading '+' on a ratio, a unit that was not
    // passed, an exponent and two separate numbers all give NEITHER.
    const std::pair<const char*, const char*> refused[] = {
        {"0/5", NOT_POSITIVE},
        {"5/0", NOT_POSITIVE},
        {"0", NOT_POSITIVE},
        {"-5/4", NOT_POSITIVE},
        {"5/-4", NOT_POSITIVE},
        {"1000000000000000000/1", TOO_LARGE},
        {"5/12345678901234567890", TOO_LARGE},
        {"", NEITHER},
        {"   ", NEITHER},
        {"abc", NEITHER},
        {"5/4/3", NEITHER},
        {"5/", NEITHER},
        {"/4", NEITHER},
        {"5/4.0", NEITHER},
        {"1.2.3", NEITHER},
        {"1,2.5", NEITHER},
        {"386.3 cents", NEITHER},
        {"1e999.", NEITHER},
        {"+5/4", NEITHER},
        {"5 4", NEITHER},
    };
    for (const auto& [typed, message] : refused) {
        SCOPED_TRACE(typed);
        const auto note = parse_typed_note(typed);
        ASSERT_FALSE(note) << note->line;
        EXPECT_EQ(note.error(), message);
    }
}

TEST(NoteLabels, FollowEachNotesOwnNotation) {
    // Each label follows the note's own form. Cents get one decimal, "2" becomes "2/1", and a
    // trailing '!' comment is ignored. Text that is not a scale gives an empty list. A cents value
    // that rounds to zero is labelled "0.0" without a minus sign.
    const auto labels = scale_note_labels("! mixed\nMixed\n4\n 9/8\n 386.31371 ! third\n2\n 3/1\n");
    EXPECT_EQ(labels, (std::vector<std::string>{"9/8", "386.3", "2/1", "3/1"}));
    EXPECT_TRUE(scale_note_labels("not\na scale").empty());
    EXPECT_EQ(cents_label(-0.04), "0.0");

    // A validated scale keeps its labels with it, read once.
    Preset preset;
    preset.display_name = "x";
    preset.scl_text = "x\n2\n5/4\n2/1\n";
    const ValidatedScale scale = *ValidatedScale::create(preset);
    EXPECT_EQ(scale.note_labels(), (std::vector<std::string>{"5/4", "2/1"}));
    // A copy returns the very same vector, so copies share one stored list instead of reading the
    // scale again.
    EXPECT_EQ(&scale.note_labels(), &ValidatedScale(scale).note_labels());
}

// A 1200-cent period gives "EDO", and periods of 3:1 and 2400 cents (4:1) give "ED3" and "ED4".
// Any other ratio period is written as steps plus the ratio. A period that is no ratio is written
// in cents, for example "1000-cent period".
TEST(EqualDivisionName, FollowsTheFactoryStyle) {
    const struct {
        std::size_t count;
        double period;
        const char* name;
    } cases[] = {
        {19, 1200.0, "19 EDO"},
        {22, 1200.0, "22 EDO"},
        {13, ratio_cents(3, 1), "13 ED3"},
        {12, 2400.0, "12 ED4"},
        {7, ratio_cents(5, 4), "7 steps \xC2\xB7 5:4 period"},
        {9, ratio_cents(3, 2), "9 steps \xC2\xB7 3:2 period"},
        {9, 1000.0, "9 steps \xC2\xB7 1000-cent period"},
        {5, 701.5, "5 steps \xC2\xB7 701.5-cent period"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(equal_division_name(c.count, c.period), c.name);
}

} // namespace
} // namespace harmel_core
