// The degree each key plays and each degree's interval as the scale writes it (the piano-roll names).
#include "velto_tuning/degrees.hpp"

#include <gtest/gtest.h>

namespace {

using velto_tuning::key_degrees;
using velto_tuning::WrittenInterval;

TEST(KeyDegrees, FollowTheDefaultMappingAndKeepTheWrittenForms) {
    const auto degrees = key_degrees("mixed\n 4\n 9/8\n 386.3137\n 3/2\n 2\n", std::nullopt);
    ASSERT_TRUE(degrees) << degrees.error();
    EXPECT_EQ(degrees->intervals, (std::vector<WrittenInterval>{{true, 1, 1, 0.0},
                                                                {true, 9, 8, degrees->intervals[1].cents},
                                                                {false, 1, 1, 386.3137},
                                                                {true, 3, 2, degrees->intervals[3].cents}}));
    // Root on key 60; four degrees a period, down to key 0 and up to key 127.
    const std::pair<int, int> keys[] = {{60, 0}, {61, 1}, {63, 3}, {64, 0}, {59, 3}, {0, 0}, {127, 3}};
    for (const auto& [key, degree] : keys)
        EXPECT_EQ(degrees->degree[key], degree) << key;

    // A scale whose period is written in cents has its root in cents too.
    const auto edo = key_degrees("edo\n 2\n 600.0\n 1200.0\n", std::nullopt);
    ASSERT_TRUE(edo);
    EXPECT_EQ(edo->intervals.front(), (WrittenInterval{false, 1, 1, 0.0}));
}

TEST(KeyDegrees, KeysAMappingLeavesOutHaveNoDegree) {
    // White keys of 12 equal steps, keys 21 to 108 only.
    const char* const white =
        "! white keys\n12\n21\n108\n60\n69\n440.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";
    std::string edo = "12 equal\n 12\n";
    for (int i = 1; i <= 12; ++i)
        edo += " " + std::to_string(i * 100) + ".0\n";
    const auto degrees = key_degrees(edo, std::string_view(white));
    ASSERT_TRUE(degrees) << degrees.error();
    const std::pair<int, int> keys[] = {{60, 0}, {61, -1}, {62, 2},  {66, -1},  {71, 11}, {72, 0},
                                        {21, 9}, {20, -1}, {108, 0}, {109, -1}, {0, -1},  {127, -1}};
    for (const auto& [key, degree] : keys)
        EXPECT_EQ(degrees->degree[key], degree) << key;
}

TEST(KeyDegrees, UnreadableTextsAreAnErrorNotAnException) {
    EXPECT_FALSE(key_degrees("broken\n x\n", std::nullopt));
    EXPECT_FALSE(key_degrees("one\n 1\n 2/1\n", std::string_view("not a mapping")));
}

} // namespace
