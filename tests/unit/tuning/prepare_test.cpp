#include "test_texts.hpp"
#include "velto_tuning/prepare.hpp"

#include <gtest/gtest.h>

#include <cmath>

using tuning_test::TWELVE_EDO;
using velto_tuning::prepare;

TEST(Prepare, TwelveEqualWithoutMapping) {
    const auto prepared = prepare(TWELVE_EDO, std::nullopt);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_DOUBLE_EQ(prepared->frequencies[69], 440.0);
    EXPECT_NEAR(prepared->frequencies[60], 261.6255653005986, 1e-9);
    EXPECT_DOUBLE_EQ(prepared->period_ratio, 2.0);
    EXPECT_EQ(prepared->degree_count, 12u);
    EXPECT_EQ(prepared->degrees.size(), 12u);
    EXPECT_EQ(prepared->reference_note, 69);
    EXPECT_EQ(prepared->root_note, 60);
    EXPECT_EQ(prepared->reference_frequency, 440.0);
    for (int m = 0; m < 128; ++m) {
        EXPECT_NEAR(prepared->frequencies[m], 440.0 * std::pow(2.0, (m - 69) / 12.0), 1e-9 * prepared->frequencies[m]);
    }
}
