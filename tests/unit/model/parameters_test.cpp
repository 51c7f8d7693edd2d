/*
 * Checks how Parameters turns five raw numbers into its fields, how values() turns them back, and
 * how the record is written as JSON. from_values clamps each finite value into its range,
 * truncates the integer fields toward zero and keeps the field's default for NaN or infinite
 * input. The enabled flag is true for 1 and 5 and false for 0.7, 0 and −1. values() and
 * normalised() are checked to agree with from_values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "harmel_core/parameters.hpp"

namespace harmel_core {
namespace {

// NaN and INF are non-finite inputs that from_values must replace with the field's default rather
// than clamp, so +INF for position stays 0 instead of becoming 31.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// One table row: the five raw values, in the order position, morph_ms, reference, transpose and
// enabled, and the record from_values must return for them.
struct Conversion {
    std::array<double, 5> values;
    Parameters expected;
};

TEST(Parameters, FromValuesTruncatesClampsAndKeepsDefaultsForNonFinite) {
    const Parameters d; // 0, 0, 440, 0, true
    // Integer fields are truncated toward zero before they are clamped, so 31.9 gives 31, −24.5
    // gives −24 and 2.9 gives 2. Reference and morph keep their fractions and are only clamped:
    // 399.5 becomes 400, 500 becomes 480 and 12000 becomes 10000.
    const Conversion cases[] = {
        {{NaN, NaN, NaN, NaN, NaN}, d},
        {{INF, INF, -INF, INF, -INF}, d},
        {{31.9, NaN, NaN, NaN, NaN}, {31, 0, 440, 0, true}},
        {{-3, NaN, NaN, NaN, NaN}, {0, 0, 440, 0, true}},
        {{40, NaN, NaN, NaN, NaN}, {31, 0, 440, 0, true}},
        {{NaN, NaN, NaN, -24.5, NaN}, {0, 0, 440, -24, true}},
        {{NaN, NaN, NaN, 30, NaN}, {0, 0, 440, 24, true}},
        {{NaN, NaN, NaN, 2.9, NaN}, {0, 0, 440, 2, true}},
        {{NaN, NaN, 500, NaN, NaN}, {0, 0, 480, 0, true}},
        {{NaN, NaN, 399.5, NaN, NaN}, {0, 0, 400, 0, true}},
        {{NaN, NaN, 432.25, NaN, NaN}, {0, 0, 432.25, 0, true}},
        {{NaN, NaN, NaN, NaN, 0.7}, {0, 0, 440, 0, false}},
        {{NaN, NaN, NaN, NaN, 1}, {0, 0, 440, 0, true}},
        {{NaN, NaN, NaN, NaN, 5}, {0, 0, 440, 0, true}},
        {{NaN, NaN, NaN, NaN, -1}, {0, 0, 440, 0, false}},
        {{NaN, NaN, NaN, NaN, 0}, {0, 0, 440, 0, false}},
        {{NaN, -10, NaN, NaN, NaN}, {0, 0, 440, 0, true}},
        {{NaN, 12000, NaN, NaN, NaN}, {0, 10000, 440, 0, true}},
        {{NaN, 250.5, NaN, NaN, NaN}, {0, 250.5, 440, 0, true}},
        {{7, 100, 420, -3, 1}, {7, 100, 420, -3, true}},
    };
    for (const auto& c : cases) {
        // The trace prints the input row, so a failing assertion names the case that produced it.
        SCOPED_TRACE(testing::Message() << c.values[0] << " " << c.values[1] << " " << c.values[2] << " "
                                        << c.values[3] << " " << c.values[4]);
        EXPECT_EQ(Parameters::from_values(c.values), c.expected);
    }
}

TEST(Parameters, ValuesRoundTripThroughFromValues) {
    const Parameters p{5, 1500.0, 415.5, -12, false};
    // values() writes a false enabled flag as 0, which from_values reads back as false, so the
    // record survives the round trip.
    EXPECT_EQ(p.values(), (std::array<double, 5>{5, 1500.0, 415.5, -12, 0}));
    EXPECT_EQ(Parameters::from_values(p.values()), p);
    // normalised() applies the same clamps to a constructed record: position 40 becomes 31 and
    // reference 500 becomes 480.
    EXPECT_EQ((Parameters{40, 0, 500, 0, true}).normalised(), (Parameters{31, 0, 480, 0, true}));
}

TEST(Parameters, JsonWritesIntegersAsIntegersAndFloatsWithAPoint) {
    // Integer fields are written without a decimal point. Double fields always carry one, even
    // when the value is whole, so reference 432 is written as 432.0.
    EXPECT_EQ(Parameters{}.to_json(), R"({"position":0,"morph_ms":0.0,"reference":440.0,"transpose":0,"enabled":true})");
    EXPECT_EQ((Parameters{3, 250.5, 432, -5, false}).to_json(),
              R"({"position":3,"morph_ms":250.5,"reference":432.0,"transpose":-5,"enabled":false})");
}

} // namespace
} // namespace harmel_core
