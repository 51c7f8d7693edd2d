// The scale panel's, the circle diagram's and the scale editor's number texts under a host's
// decimal-comma LC_NUMERIC: always a decimal point.
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "editor/rendering/scale_diagram.hpp"
#include "editor/scale_edit_model.hpp"
#include "editor_model_shape.hpp"
#include "harmel_test/comma_locale.hpp"

namespace {

using namespace harmel;

class ScaleTextsUnderCommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // A function-local static is built once, on the first SetUp, and lives to the end of the
        // program, so every test of this fixture runs under that one object.
        static const harmel_test::CommaDecimalLocale locale;
        if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale could be installed";
    }
};

editor_model::ScaleShape shape(std::vector<double> positions, double period_ratio) {
    editor_model::ScaleShape s;
    s.positions = std::move(positions);
    s.period_ratio = period_ratio;
    return s;
}

// A position is a fraction of the period, as the half-tritave case shows: 0.5 of a 3:1 period
// gives 950.98 cents, printed as 951.0. With the ring on, the caption names an interval and the
// distance to it. Position 0.49 of an octave is 588 cents, 12.0 below the tritone's 600; log2(1.5)
// is 701.955 cents, 1.955 above 700, printed as 2.0.
TEST_F(ScaleTextsUnderCommaLocale, DiagramCaptions) {
    const double fifth = std::log2(1.5); // 701.955 cents of an octave
    struct Case {
        editor_model::ScaleShape shape;
        std::size_t hovered;
        bool ring;
        const char* caption;
    };
    // With the ring off, hovering the root gives the period as a ratio with four decimals. Any
    // other note gives its cents and its ratio to the root.
    const Case cases[] = {
        {shape({0.0, fifth}, 2.0), 1, true, "Note 2 \xC2\xB7 Perfect fifth\n2.0 cents above"},
        {shape({0.0, 0.49}, 2.0), 1, true, "Note 2 \xC2\xB7 Tritone\n12.0 cents below"},
        {shape({0.0, 0.5}, 3.0), 0, false, "Root \xC2\xB7 0 cents\nOne turn = 3.0000:1"},
        // Half a tritave: 950.98 cents, the square root of 3.
        {shape({0.0, 0.5}, 3.0), 1, false, "Note 2 \xC2\xB7 951.0 cents\n\xE2\x89\x88" "1.7321:1 from root"},
    };
    // Each expected text holds a decimal point, so a single comma anywhere in the output fails the
    // match.
    for (const Case& c : cases)
        EXPECT_EQ(rendering::diagram_caption(c.shape, c.hovered, c.ring), c.caption) << c.caption;
}

TEST_F(ScaleTextsUnderCommaLocale, ScaleSummaryAndPeriodTexts) {
    // 2^(700/1200) is about 1.498307. It has no short exact form, so the summary rounds it to
    // 1.4983 behind a prefix that the exact 1.5 lacks, while the detail shows six decimals.
    const double tempered_fifth = std::exp2(700.0 / 1200.0);
    struct Case {
        double period_ratio;
        const char* summary;
        const char* detail;
    };
    // A ratio as large as 1234567 switches to exponent form: 1.2346e6 in the summary and
    // 1.234567e6 in the detail. 1200 · log2(1234567) is about 24282.688 cents.
    const Case cases[] = {
        {1.5, "3 notes \xC2\xB7 1.5:1 period", "Period 1.5:1 \xC2\xB7 701.955 cents"},
        {tempered_fifth, "3 notes \xC2\xB7 \xE2\x89\x88" "1.4983:1 period", "Period 1.498307:1 \xC2\xB7 700 cents"},
        {1234567.0, "3 notes \xC2\xB7 \xE2\x89\x88" "1.2346e6:1 period", "Period 1.234567e6:1 \xC2\xB7 24282.688 cents"},
    };
    for (const Case& c : cases) {
        // Three positions give "3 notes" in every summary.
        const auto s = shape({0.0, 0.2, 0.7}, c.period_ratio);
        EXPECT_EQ(s.summary(), c.summary);
        EXPECT_EQ(s.period_detail(), c.detail);
    }
}

TEST_F(ScaleTextsUnderCommaLocale, ScaleEditorPeriodTooltip) {
    // A period in cents becomes a ratio, for example 2^(1000/1200) ≈ 1.7818. 1901.955 and 702
    // cents are shown as the short ratios 3:1 and 1.5:1, and 2400 cents as a count of octaves.
    const std::pair<double, const char*> cases[] = {
        {1000.0, "1.7818:1"}, {1901.955, "3:1"}, {702.0, "1.5:1"}, {2400.0, "2 octaves"}};
    for (const auto& [cents, text] : cases) EXPECT_EQ(editor::period_tooltip(cents), text) << cents;
}

} // namespace
