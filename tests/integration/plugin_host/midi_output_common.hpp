#pragma once
// What the MIDI tuning output tests of both standards share: the state field, the setting in a state
// document, and the receiver's expected table.
#include <harmel_core/midi_tuning.hpp>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace midi_output_test {

namespace mt = harmel_core::midi_tuning;

inline constexpr const char* PLUGIN_ID = "audio.velto.harmel";
inline constexpr const char* FIELD = "harmel-midi-output-v1";
inline constexpr const char* NOTES_SETTING = R"({"mode":"notes","device":127,"program":0})";
using Bytes = std::vector<unsigned char>;

// The document with the MIDI output's field set to `setting`.
inline std::string with_setting(const std::string& json, const std::string& setting) {
    auto doc = nlohmann::ordered_json::parse(json);
    doc["fields"][FIELD] = setting;
    return doc.dump();
}

// 12-tone equal temperament at a transpose, as the receiver should hold it.
inline mt::EncodedTable equal_tempered(int transpose) {
    mt::Frequencies hz{};
    for (std::size_t i = 0; i < mt::NOTE_COUNT; ++i)
        hz[i] = 440.0 * std::exp2((static_cast<double>(i) + transpose - 69.0) / 12.0);
    mt::EncodedTable t;
    mt::encode_table(hz, t);
    return t;
}

} // namespace midi_output_test
