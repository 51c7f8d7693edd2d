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

    bool operator==(const Prepared&) const = default;
};

} // namespace velto_tuning

// The bridge under prepare(): plain linkage, plain arguments, never throws. Returns 1 on success and 0 on
// failure, with the message in error_buffer (cut to error_buffer_size, NUL-terminated).
extern "C" int velto_prepare_tuning(const char* scale_text, const char* mapping_text, double* frequencies,
                                    double* period_ratio, std::int32_t* degree_count,
                                    std::int32_t* reference_note, std::int32_t* root_note,
                                    double* reference_frequency, char* error_buffer,
                                    std::size_t error_buffer_size, double* degrees) noexcept;
