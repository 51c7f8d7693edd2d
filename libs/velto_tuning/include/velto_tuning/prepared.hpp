#pragma once
// The prepared tuning record, the plain-linkage bridge that fills it, and the step of prepare() that does
// all the work. Kept free of std::expected so that the fuzzing compiler (clang 14, which cannot build
// libstdc++'s <expected>) can use it; velto_tuning/prepare.hpp is the entry point for everyone else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto_tuning {

inline constexpr std::size_t NOTE_COUNT = 128;
inline constexpr std::size_t MAX_DEGREES = 4096;
inline constexpr std::size_t MAX_TEXT_BYTES = 1048576;

struct Prepared {
    // Cents of every tone in file order (degree 1 to n); the last one is the period.
    std::vector<double> degrees;
    // MIDI notes 0..127 in Hz, scaled so that the mapping's reference note sounds at exactly 440 Hz.
    std::array<double, NOTE_COUNT> frequencies{};
    double period_ratio = 2.0;
    std::size_t degree_count = 0;
    double reference_frequency = 440.0;
    std::int32_t reference_note = 69;
    std::int32_t root_note = 60;
    // Per MIDI note: true when the mapping assigns the key a scale degree. An unmapped note (an "x" key,
    // or outside the mapping's first..last note) still has a finite entry in `frequencies`: the
    // frequency of the nearest mapped note below it, else above it, for outputs that cannot leave a key
    // silent.
    std::array<bool, NOTE_COUNT> mapped = all_mapped();
    // The mapping's keys for one repetition, in order: the degree each plays, -1 for an unmapped key.
    // Empty for a linear mapping (every key plays the next degree).
    std::vector<std::int32_t> keys;
    // The mapping's first and last mapped MIDI note.
    std::int32_t first_note = 0;
    std::int32_t last_note = 127;

    static constexpr std::array<bool, NOTE_COUNT> all_mapped() {
        std::array<bool, NOTE_COUNT> out{};
        out.fill(true);
        return out;
    }

    bool operator==(const Prepared&) const = default;
};

} // namespace velto_tuning

// The bridge under prepare(): plain linkage, plain arguments, never throws. Returns 1 on success and 0 on
// failure, with the message in error_buffer (cut to error_buffer_size, NUL-terminated). `degrees` and
// `keys` have room for 4096 entries, `frequencies` and `mapped` for 128.
extern "C" int velto_prepare_tuning(const char* scale_text, const char* mapping_text, double* frequencies,
                                    double* period_ratio, std::int32_t* degree_count,
                                    std::int32_t* reference_note, std::int32_t* root_note,
                                    double* reference_frequency, char* error_buffer,
                                    std::size_t error_buffer_size, double* degrees, bool* mapped,
                                    std::int32_t* keys, std::int32_t* key_count, std::int32_t* first_note,
                                    std::int32_t* last_note) noexcept;
