#pragma once
// Which scale degree each MIDI note plays, and how the scale file writes each degree's interval from the
// root: what a host needs to name the keys of a piano roll after the scale. No exception leaves this
// layer.

#include "velto_tuning/prepared.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto_tuning {

// One interval as a Scala file writes it: a ratio (numerator/denominator) or a size in cents.
struct WrittenInterval {
    bool is_ratio = true;
    std::int64_t numerator = 1;
    std::int64_t denominator = 1;
    double cents = 0.0;
    bool operator==(const WrittenInterval&) const = default;
};

struct KeyDegrees {
    // Per MIDI note: the degree it plays within its period (0 is the root), or -1 when the mapping
    // leaves the key unmapped.
    std::array<std::int32_t, NOTE_COUNT> degree{};
    // Degree 0 to count - 1: the root (written like the period, as 1/1 or 0 cents), then the file's
    // tones up to the one before the period.
    std::vector<WrittenInterval> intervals;
};

// Reads the texts as prepare() does (the same default mapping when there is none); an error text when
// they cannot be read.
std::expected<KeyDegrees, std::string> key_degrees(std::string_view scl_text,
                                                   std::optional<std::string_view> kbm_text);

} // namespace velto_tuning
