#pragma once
// AnaMark tuning files (.tun): the 128 note frequencies of one dataset, read from and written to text.
// Errors are values naming the file and the line, for the user to see.

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace velto_tuning::tun {

inline constexpr std::size_t NOTE_COUNT = 128;
// MIDI note 0 when note 69 is 440 Hz: the base of [Tuning] and the default BaseFreq of [Exact Tuning].
inline constexpr double DEFAULT_BASE_FREQUENCY = 8.1757989156437073336;

struct Tuning {
    std::string name; // [Info] Name; empty when the file gives none
    double base_frequency = DEFAULT_BASE_FREQUENCY;
    std::array<double, NOTE_COUNT> cents{}; // of every MIDI note above base_frequency
    // When the file's notes repeat by auto-completion: the highest note given (the period in notes).
    std::size_t stated_period = 0;

    double frequency(std::size_t note) const;
};

// Reads the first dataset of a .tun text. file_name only labels the errors.
std::expected<Tuning, std::string> read(std::string_view text, std::string_view file_name);

// A file every reader accepts: [Scale Begin], [Info] Name, [Tuning] in whole cents for old readers, and
// [Exact Tuning] with every note to 1e-10 cents.
std::string write(std::string_view name, const std::array<double, NOTE_COUNT>& frequencies);

} // namespace velto_tuning::tun
