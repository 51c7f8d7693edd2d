/*
 * Builds the names a host's piano roll shows for the keys of a validated scale. scale_note_names
 * reads the preset's scl and kbm text again through key_degrees to learn which degree each key
 * plays. For each mapped key it pairs that degree with the interval the scale file wrote, and
 * interval_text turns that interval into text.
 */
#include "note_names.hpp"

#include <charconv>

namespace harmel {

std::string interval_text(const velto_tuning::WrittenInterval& interval) {
    if (interval.is_ratio)
        return std::to_string(interval.numerator) + "/" + std::to_string(interval.denominator);
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, interval.cents, std::chars_format::fixed, 1);
    // If formatting fails, the number is dropped and only the cents sign is returned.
    if (error != std::errc{}) return "\u00A2";
    return std::string(buffer, end) + "\u00A2";
}

std::vector<velto_plugin::framework::NoteName> scale_note_names(const harmel_core::ValidatedScale& scale) {
    const harmel_core::Preset& preset = scale.preset();
    // If the preset texts cannot be read, the function returns no names at all.
    const auto keys = velto_tuning::key_degrees(preset.scl_text, preset.kbm_text);
    if (!keys) return {};
    const auto& mapped = scale.prepared().mapped;
    std::vector<velto_plugin::framework::NoteName> names;
    for (std::size_t key = 0; key < velto_tuning::NOTE_COUNT; ++key) {
        const std::int32_t degree = keys->degree[key];
        // Skips unmapped keys and any degree outside the interval list, for example a negative
        // degree.
        if (!mapped[key] || degree < 0 || static_cast<std::size_t>(degree) >= keys->intervals.size())
            continue;
        // Degrees count from 0, so degree 2 with a 5/4 interval shows as "3 · 5/4".
        names.push_back({static_cast<std::int16_t>(key),
                         std::to_string(degree + 1) + " \u00B7 " +
                             interval_text(keys->intervals[static_cast<std::size_t>(degree)])});
    }
    return names;
}

} // namespace harmel
