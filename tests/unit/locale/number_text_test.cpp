// Number texts of the editor: the same under a decimal-comma locale as under "C".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "editor/number_text.hpp"
#include "harmel_test/comma_locale.hpp"

namespace {

// Made once for the whole program (it may compile a locale); restored at exit.
const harmel_test::CommaDecimalLocale& comma_locale() {
    static const harmel_test::CommaDecimalLocale locale;
    return locale;
}

using harmel::editor::format_general;
using harmel::editor::format_number;
using harmel::editor::format_scientific;
using harmel::editor::format_shortest;
using harmel::editor::parse_number;

TEST(NumberText, FormatsWithADecimalPointUnderACommaLocale) {
    comma_locale(); // when none can be made, the cases still run under "C"
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {440.0, 2, "440.00"},   {452.345, 2, "452.35"}, {-3.0, 0, "-3"},       {0.0, 0, "0"},
        {-0.001, 2, "0.00"},    {-0.0, 1, "0.0"},       {1200.0, 3, "1200.000"}, {701.955, 1, "702.0"},
        {1.0 / 3.0, 5, "0.33333"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_number(c.value, c.decimals), c.text) << c.value;

    const std::pair<double, const char*> shortest[] = {{1.5, "1.5"}, {0.001, "0.001"}, {1200.0, "1200"},
                                                       {1.0 / 3.0, "0.3333333333333333"}, {-2.25, "-2.25"}};
    for (const auto& [value, text] : shortest) EXPECT_EQ(format_shortest(value), text);
}

// The general and scientific forms are printf's "%.*g" and "%.*e" with a decimal point: printf under the
// comma locale, its comma turned back into a point, is the reference.
TEST(NumberText, GeneralAndScientificFormsArePrintfsWithAPoint) {
    const bool comma = comma_locale().active();
    const auto printf_text = [](const char* format, int precision, double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, precision, value);
        std::string text = buffer;
        std::replace(text.begin(), text.end(), ',', '.');
        return text;
    };
    for (const double value : {1200.0, 1901.955, 701.955, 0.5, 1.0 / 3.0, 1e-7, 123456789.0, -2.25, 3.0}) {
        for (const int precision : {1, 3, 4, 6}) {
            EXPECT_EQ(format_general(value, precision), printf_text("%.*g", precision, value)) << value;
            EXPECT_EQ(format_scientific(value, precision), printf_text("%.*e", precision, value)) << value;
        }
    }
    if (comma) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        EXPECT_STREQ(probe, "0,5") << "the comma locale is not in effect";
    }
    // Zero keeps no sign, as in the fixed form.
    EXPECT_EQ(format_general(-0.0, 6), "0");
    EXPECT_EQ(format_scientific(-0.0, 2), "0.00e+00");
}

TEST(NumberText, ReadsPointOrCommaAndTheFieldsUnitUnderACommaLocale) {
    comma_locale(); // when none can be made, the cases still run under "C"
    struct Case {
        const char* text;
        const char* unit;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"440.5", "", 440.5},
        {" 440,5 ", "", 440.5},
        {"452.5 Hz", " Hz", 452.5},
        {"452.5Hz", " Hz", 452.5},
        {"+3", " st", 3.0},
        {"-12 st", " st", -12.0},
        {".5", "", 0.5},
        {"1e3", "", 1000.0},
        {"701.955", " \xC2\xA2", 701.955},
        {"", "", std::nullopt},
        {"  ", " Hz", std::nullopt},
        {"Hz", " Hz", std::nullopt},
        {"440 Hz", "", std::nullopt},
        {"440 st", " Hz", std::nullopt},
        {"1.2.3", "", std::nullopt},
        {"1,2.3", "", std::nullopt},
        {"4 40", "", std::nullopt},
        {"++1", "", std::nullopt},
        {"--1", "", std::nullopt},
        {"abc", "", std::nullopt},
        {"inf", "", std::nullopt},
        {"nan", "", std::nullopt},
        {"1e400", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_number(c.text, c.unit), c.value) << '"' << c.text << '"';
}

TEST(NumberText, WhatIsWrittenReadsBack) {
    comma_locale(); // when none can be made, the cases still run under "C"
    for (const double value : {440.0, 452.5, -24.0, 0.125, 1199.99, 1e-7}) {
        EXPECT_EQ(parse_number(format_shortest(value)), value);
        const auto shown = parse_number(format_number(value, 2) + " Hz", " Hz");
        ASSERT_TRUE(shown.has_value()) << value;
        EXPECT_NEAR(*shown, value, 0.0051) << value;
    }
}

} // namespace
