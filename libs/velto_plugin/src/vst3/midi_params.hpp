#pragma once
// MIDI controllers as VST3 parameters. A VST3 host delivers controllers only as changes of parameters
// that IMidiMapping names, and hosts and conformance checkers look each such id up in the controller's
// parameter list: so every mapped id is a real, hidden, not automatable parameter listed after the
// plug-in's own. Per channel: controllers 0-127, channel pressure, pitch bend.

#include <travesty/edit_controller.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto_plugin::vst3 {

inline constexpr v3_param_id MIDI_PARAM_BASE = 0x7f000000u;
inline constexpr int32_t MIDI_CHANNELS = 16;
inline constexpr int32_t MIDI_CONTROLLERS = 130;
inline constexpr int32_t MIDI_PRESSURE = 128;
inline constexpr int32_t MIDI_PITCH_BEND = 129;
inline constexpr int32_t MIDI_PARAM_COUNT = MIDI_CHANNELS * MIDI_CONTROLLERS;

// Index 0..MIDI_PARAM_COUNT-1 of a MIDI parameter id, or -1 for any other id.
constexpr int32_t midi_index(v3_param_id id) {
    return id >= MIDI_PARAM_BASE && id < MIDI_PARAM_BASE + MIDI_PARAM_COUNT ? static_cast<int32_t>(id - MIDI_PARAM_BASE) : -1;
}
constexpr v3_param_id midi_param_id(int32_t channel, int32_t controller) {
    return MIDI_PARAM_BASE + static_cast<v3_param_id>(channel * MIDI_CONTROLLERS + controller);
}
constexpr int32_t midi_controller(int32_t index) { return index % MIDI_CONTROLLERS; }
constexpr int32_t midi_channel(int32_t index) { return index / MIDI_CONTROLLERS; }
// 14-bit pitch bend, 7-bit everything else.
constexpr int32_t midi_steps(int32_t index) { return midi_controller(index) == MIDI_PITCH_BEND ? 16383 : 127; }
// Pitch bend rests at its centre.
constexpr double midi_default(int32_t index) {
    return midi_controller(index) == MIDI_PITCH_BEND ? 8192.0 / 16383.0 : 0.0;
}

// "MIDI CC 7 [1]", "Channel Pressure [1]", "Pitch Bend [16]": channels counted from 1 as musicians do.
std::string midi_title(int32_t index);
// [any] Fills the info of the hidden parameter `index`.
void midi_param_info(int32_t index, v3_param_info& info);
// The plain MIDI value as a whole number ("64"), and back; texts outside the range are refused.
std::string midi_value_text(int32_t index, double normalized);
std::optional<double> midi_value_for_text(int32_t index, std::string_view text);

} // namespace velto_plugin::vst3
