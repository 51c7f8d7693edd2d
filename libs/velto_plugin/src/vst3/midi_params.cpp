/*
 * Builds the host-facing description of the hidden MIDI controller parameters and converts their
 * values to and from text. Every function takes the index within the MIDI block (0 to
 * MIDI_PARAM_COUNT - 1), not the host's parameter id, which is MIDI_PARAM_BASE plus that index.
 */
#include "midi_params.hpp"

#include "com.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace velto_plugin::vst3 {

std::string midi_title(int32_t index) {
    // The index splits into channel and controller by 130: index 135 is channel 1 (shown as 2),
    // controller 5, giving "MIDI CC 5 [2]".
    const std::string channel = " [" + std::to_string(midi_channel(index) + 1) + "]";
    switch (midi_controller(index)) {
    case MIDI_PRESSURE: return "Channel Pressure" + channel;
    case MIDI_PITCH_BEND: return "Pitch Bend" + channel;
    default: return "MIDI CC " + std::to_string(midi_controller(index)) + channel;
    }
}

void midi_param_info(int32_t index, v3_param_info& info) {
    std::memset(&info, 0, sizeof info);
    info.param_id = MIDI_PARAM_BASE + static_cast<v3_param_id>(index);
    const std::string title = midi_title(index);
    to_utf16(title, info.title, 128);
    to_utf16(title, info.short_title, 128);
    info.step_count = midi_steps(index);
    info.default_normalised_value = midi_default(index);
    // Hidden only and without the automate flag, so hosts do not offer these as automation lanes.
    info.flags = V3_PARAM_IS_HIDDEN;
}

std::string midi_value_text(int32_t index, double normalized) {
    const double steps = midi_steps(index);
    // Out-of-range input is clamped first, then rounded to the nearest step: pitch bend 0.5 gives
    // 8191.5, which rounds to 8192.
    return std::to_string(static_cast<int32_t>(std::lround(std::clamp(normalized, 0.0, 1.0) * steps)));
}

std::optional<double> midi_value_for_text(int32_t index, std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text with anything left after the digits, such as "64x", is refused, and so is text that was
    // all spaces; "  64 " is read as 64.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    // The range depends on the controller: 200 is refused for a CC (0..127) but accepted for pitch
    // bend (0..16383).
    if (value < 0 || value > midi_steps(index)) return std::nullopt;
    return static_cast<double>(value) / midi_steps(index);
}

} // namespace velto_plugin::vst3
