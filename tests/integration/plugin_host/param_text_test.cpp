// Parameter texts as hosts show them, whatever number format the host's own locale uses.
#include "harmel_test/comma_locale.hpp"
#include "param_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ParamText, DecimalsUseAPointUnderADecimalCommaLocale) {
    const harmel_test::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
    EXPECT_EQ(harmel::morph_time_text(250.0), "250.0");
    EXPECT_EQ(harmel::reference_frequency_text(440.0), "440.000");
    EXPECT_EQ(harmel::reference_frequency_text(441.25), "441.250");
    EXPECT_EQ(harmel::parse_float_word("441.5 Hz"), 441.5);
}

} // namespace
