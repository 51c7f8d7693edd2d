// Every factory scale, at the transposes a user can set, survives a bulk dump within 0.0062 cent.
#include "harmel_core/midi_tuning.hpp"
#include "library/factory.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace harmel_core::midi_tuning;

TEST(MidiTuningFactory, BulkDumpRoundTripWithinResolution) {
    const auto records = harmel::factory::records();
    // The factory's exact size, so adding or removing a factory scale breaks this assertion.
    ASSERT_EQ(records.size(), 49u);
    // Frequency of note 0 with note 69 at 440 Hz, about 8.18 Hz. Anything below it encodes as the
    // all-zero triple.
    const double lowest = 440.0 * std::exp2(-69.0 / 12.0);
    // Two steps of 1/16384 semitone under note 128, the highest value the encoder emits. Anything
    // above it clamps to 7F 7F 7E.
    const double highest = 440.0 * std::exp2((128.0 - 2.0 / 16384.0 - 69.0) / 12.0);
    std::size_t compared = 0;
    for (const auto& record : records) {
        auto prepared = record.preset.prepare();
        ASSERT_TRUE(prepared) << record.preset.display_name;
        for (int transpose : {-24, 0, 7, 24}) {
            Frequencies hz{};
            for (std::size_t i = 0; i < NOTE_COUNT; ++i)
                hz[i] = prepared->frequencies[i] * std::exp2(transpose / 12.0);
            const auto dump = bulk_dump(hz, record.preset.display_name, {ALL_DEVICES, 0});
            auto decoded = decode_bulk_dump(dump);
            ASSERT_TRUE(decoded) << decoded.error();
            for (std::size_t i = 0; i < NOTE_COUNT; ++i) {
                const double back = decode_frequency(decoded->table[i]);
                if (hz[i] < lowest) {
                    EXPECT_EQ(decoded->table[i], (NoteTuning{0, 0, 0}));
                } else if (hz[i] > highest) {
                    EXPECT_EQ(decoded->table[i], (NoteTuning{0x7F, 0x7F, 0x7E}));
                } else {
                    // One step is 100/16384 ≈ 0.0061 cent, so the bound allows about one step of
                    // error.
                    ASSERT_LE(std::abs(1200.0 * std::log2(back / hz[i])), 0.0062)
                        << record.preset.display_name << " note " << i << " transpose " << transpose;
                    ++compared;
                }
            }
        }
    }
    // Requires more than 49 · 4 · 100 = 19600 in-range comparisons, so the clamped branches cannot
    // let the test pass on almost nothing.
    EXPECT_GT(compared, 49u * 4 * 100);
}

} // namespace
