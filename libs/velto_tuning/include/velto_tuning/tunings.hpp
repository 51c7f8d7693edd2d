#pragma once
// The scale-file and tuning library: tones, Scala scales (.scl), keyboard mappings (.kbm), their readers
// and the 512-note tuning table. Every failure is thrown as Tunings::TuningError; the preparation bridge
// (velto_prepare_tuning) is the only caller and catches everything.

#include <array>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace Tunings {

// Frequency of MIDI note 0 when note 69 is 440 Hz.
inline constexpr double MIDI_NOTE_ZERO_HZ = 8.17579891564371;

class TuningError : public std::exception {
public:
    explicit TuningError(std::string_view text) : text_(text) {}
    // May stop early: a message can hold a NUL byte (an empty mapping line).
    const char* what() const noexcept override { return text_.c_str(); }
    // The whole message, NUL bytes included.
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// One interval of a scale, one line of a Scala file. The default is the ratio 1/1.
struct Tone {
    enum Kind { Cents, Ratio };

    Kind kind = Ratio;
    double cents = 0.0;
    std::int64_t denominator = 1;
    std::int64_t numerator = 1;
    std::string source_text = "1/1";
    double octave_value = 1.0;
    std::int32_t line_number = -1;
};

// The content of one Scala file. The root (1/1) is never stored: tones[0] is degree 1, tones[count-1]
// the period.
struct Scale {
    std::string name;
    std::string description;
    std::string raw_text;
    std::int32_t count = 0;
    std::vector<Tone> tones;
    std::vector<std::string> comments;
};

// The content of one keyboard-mapping file. The default constructor builds the standard mapping:
// linear, notes 0..127, root and reference on note 60 at 261.6256 Hz.
struct KeyboardMapping {
    KeyboardMapping();

    std::int32_t map_size = 0;
    std::int32_t first_midi_note = 0;
    std::int32_t last_midi_note = 127;
    std::int32_t zero_note = 60;
    std::int32_t reference_note = 60;
    double reference_frequency = 261.62556530059874;
    double reference_pitch = 32.0;
    std::int32_t period_degree = 0;
    std::vector<std::int32_t> keys; // -1 marks an unmapped key
    std::string raw_text;
    std::string name;

    // Sets the frequency and the pitch derived from it together.
    void setReferenceFrequency(double frequency) {
        reference_frequency = frequency;
        reference_pitch = frequency / MIDI_NOTE_ZERO_HZ;
    }
};

// Parses one Scala tone line (comment included). line_number < 0: the tone has no source line.
Tone toneFromString(std::string_view line, std::int32_t line_number);

Scale readSCLStream(std::istream& input);
KeyboardMapping readKBMStream(std::istream& input);

// The same readers over text already in memory (the stream versions read to the end and call these).
Scale readSCLText(std::string_view text);
KeyboardMapping readKBMText(std::string_view text);

// A linear mapping over notes 0..127 with the root on zero_note and reference_note at frequency Hz.
KeyboardMapping startScaleOnAndTuneNoteTo(std::int32_t zero_note, std::int32_t reference_note,
                                          double frequency);

inline constexpr int TABLE_SIZE = 512;
inline constexpr int TABLE_OFFSET = 256;

// The pitch of note numbers -256..255 (entry i is note i - 256) for one scale under one mapping.
// Immutable once built.
class Tuning {
public:
    Tuning(const Scale& scale, const KeyboardMapping& mapping, bool allow_unmapped_reference = false);
    // Same table; takes the scale and mapping over instead of copying them (a 1 MiB file stays one copy).
    Tuning(Scale&& scale, KeyboardMapping&& mapping, bool allow_unmapped_reference = false);

    const Scale& scale() const noexcept { return scale_; }
    const KeyboardMapping& mapping() const noexcept { return mapping_; }

    // Frequency / MIDI_NOTE_ZERO_HZ.
    double ratio(int index) const { return ratio_table_.at(static_cast<std::size_t>(index)); }
    double log2(int index) const { return log2_table_.at(static_cast<std::size_t>(index)); }
    // Degree 0..count-1 played by the note, or -1 for an unmapped key.
    std::int32_t scalePosition(int index) const {
        return scale_position_table_.at(static_cast<std::size_t>(index));
    }

private:
    void build();

    Scale scale_;
    KeyboardMapping mapping_;
    std::array<double, TABLE_SIZE> ratio_table_{};
    std::array<double, TABLE_SIZE> log2_table_{};
    std::array<std::int32_t, TABLE_SIZE> scale_position_table_{};
};

} // namespace Tunings
