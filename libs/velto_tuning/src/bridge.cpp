// velto_prepare_tuning: reads the texts, validates the mapping, builds the table and checks every
// frequency. Nothing is thrown past this function.

#include "text_scan.hpp"
#include "velto_tuning/prepared.hpp"
#include "velto_tuning/tunings.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// Limit on intervals, mapping size, period degree and mapped degrees, matching the caller's
// 4096-entry degrees and keys buffers.
constexpr std::int32_t MAX_COUNT = 4096;
constexpr double REFERENCE_HZ = 440.0;

// snprintf cuts the text to size - 1 bytes and NUL-terminates it; a null buffer or a zero size
// gets nothing.
void write_error(char* buffer, std::size_t size, const char* text) noexcept {
    if (buffer == nullptr || size == 0) return;
    std::snprintf(buffer, size, "%s", text);
}

[[noreturn]] void fail(const char* text) {
    throw std::runtime_error(text);
}

struct MappingOutputs {
    bool* mapped;
    std::int32_t* keys;
    std::int32_t* key_count;
    std::int32_t* first_note;
    std::int32_t* last_note;
};

// Unmapped notes take the frequency of the nearest mapped note below them, else above them. At least one
// note is mapped.
void fill_unmapped(double* frequencies, const bool* mapped) {
    constexpr int count = static_cast<int>(velto_tuning::NOTE_COUNT);
    // The search needs a mapped note to stop on. Notes below the lowest mapped one copy it: with
    // notes 0..20 unmapped, all take note 21's frequency.
    int lowest = 0;
    while (!mapped[lowest])
        ++lowest;
    for (int m = 0; m < lowest; ++m)
        frequencies[m] = frequencies[lowest];
    // Going up, an unmapped note copies the entry below it, which is already final, so a whole run
    // takes the last mapped frequency before it.
    for (int m = lowest + 1; m < count; ++m) {
        if (!mapped[m]) frequencies[m] = frequencies[m - 1];
    }
}

void prepare_or_throw(const char* scale_text, const char* mapping_text, double* frequencies,
                      double* period_ratio, std::int32_t* degree_count, std::int32_t* reference_note,
                      std::int32_t* root_note, double* reference_frequency, double* degrees,
                      const MappingOutputs& out) {
    // A null scale text reads as empty text, which the reader rejects as incomplete.
    Tunings::Scale scale = Tunings::readSCLText(scale_text == nullptr ? std::string_view{} : scale_text);
    scale.name = "Scale from patch";
    // The reader rejects counts below 1; the upper bound keeps degrees within its buffer.
    if (scale.count < 1 || scale.count > MAX_COUNT) fail("Scale must have 1\u20134096 intervals");

    Tunings::KeyboardMapping mapping = mapping_text == nullptr
                                           ? Tunings::startScaleOnAndTuneNoteTo(60, 69, 440.0)
                                           : Tunings::readKBMText(mapping_text);
    mapping.name = "Mapping from patch";

    // The reference note must index the table (notes -256..255 at offset 256) and the root must be
    // a MIDI note. Since the reader makes keys.size() equal map_size, the size bound also bounds
    // the copy into out.keys.
    const bool bad_mapping =
        mapping.map_size > MAX_COUNT || mapping.map_size < 0 || mapping.first_midi_note < 0 ||
        mapping.last_midi_note > 127 || mapping.first_midi_note > mapping.last_midi_note ||
        mapping.reference_note < -256 || mapping.reference_note > 255 || mapping.zero_note < 0 ||
        mapping.zero_note > 127 || !std::isfinite(mapping.reference_frequency) ||
        mapping.reference_frequency <= 0.0;
    if (bad_mapping) fail("Invalid KBM range, reference note, root, or reference frequency");
    if (mapping.period_degree < 0 || mapping.period_degree > MAX_COUNT) {
        fail("KBM formal period degree must be between 0 and 4096");
    }
    for (const std::int32_t key : mapping.keys) {
        if (key < -1 || key > MAX_COUNT) fail("KBM mapped degree exceeds the V1 limit of 4096");
    }

    // Scale and mapping are moved in, so later reads go through tuning.scale() and
    // tuning.mapping().
    const Tunings::Tuning tuning(std::move(scale), std::move(mapping), false);
    const Tunings::Scale& tuned_scale = tuning.scale();
    const Tunings::KeyboardMapping& tuned_mapping = tuning.mapping();

    *period_ratio =
        std::pow(2.0, tuned_scale.tones[static_cast<std::size_t>(tuned_scale.count) - 1].cents / 1200.0);
    // The period is the last tone: 1200 cents gives 2, and 702 cents gives about 1.5.
    if (!std::isfinite(*period_ratio) || *period_ratio <= 0.0) fail("Invalid scale period");

    bool any_mapped = false;
    for (int m = 0; m < static_cast<int>(velto_tuning::NOTE_COUNT); ++m) {
        const int entry = m + Tunings::TABLE_OFFSET;
        // A note plays only if the table gives it a degree and it lies in first..last; unmapped
        // notes hold 0 until fill_unmapped runs.
        const bool mapped = tuning.scalePosition(entry) >= 0 && m >= tuned_mapping.first_midi_note &&
                            m <= tuned_mapping.last_midi_note;
        out.mapped[m] = mapped;
        frequencies[m] = 0.0;
        if (!mapped) continue;
        any_mapped = true;
        // ratio times MIDI_NOTE_ZERO_HZ is the table's Hz; the factor 440 / reference_frequency
        // moves the reference note to 440. For example, a reference note tuned to 261.6256 Hz
        // comes out at 440 Hz.
        const double f = tuning.ratio(entry) * Tunings::MIDI_NOTE_ZERO_HZ * REFERENCE_HZ /
                         tuned_mapping.reference_frequency;
        frequencies[m] = f;
        // The frequency must also stay finite after multiplying by 480/440 and by 4.
        if (!std::isfinite(f) || f <= 0.0 || !std::isfinite(f * 480.0 / 440.0 * 4.0)) {
            fail("Scale produces an invalid or overflowing frequency");
        }
    }
    // fill_unmapped's search for the lowest mapped note relies on this check.
    if (!any_mapped) fail("KBM maps none of the MIDI notes 0 to 127");
    fill_unmapped(frequencies, out.mapped);

    // The remaining outputs are written only after every check has passed.
    for (std::int32_t i = 0; i < tuned_scale.count; ++i)
        degrees[i] = tuned_scale.tones[static_cast<std::size_t>(i)].cents;
    *degree_count = tuned_scale.count;
    *reference_note = tuned_mapping.reference_note;
    *root_note = tuned_mapping.zero_note;
    *reference_frequency = tuned_mapping.reference_frequency;
    for (std::size_t i = 0; i < tuned_mapping.keys.size(); ++i)
        out.keys[i] = tuned_mapping.keys[i];
    *out.key_count = static_cast<std::int32_t>(tuned_mapping.keys.size());
    *out.first_note = tuned_mapping.first_midi_note;
    *out.last_note = tuned_mapping.last_midi_note;
}

} // namespace

extern "C" int velto_prepare_tuning(const char* scale_text, const char* mapping_text, double* frequencies,
                                    double* period_ratio, std::int32_t* degree_count,
                                    std::int32_t* reference_note, std::int32_t* root_note,
                                    double* reference_frequency, char* error_buffer,
                                    std::size_t error_buffer_size, double* degrees, bool* mapped,
                                    std::int32_t* keys, std::int32_t* key_count, std::int32_t* first_note,
                                    std::int32_t* last_note) noexcept {
    // Every exception ends here: standard ones give their what() text, others a fixed message, and
    // the result is 0.
    try {
        prepare_or_throw(scale_text, mapping_text, frequencies, period_ratio, degree_count, reference_note,
                         root_note, reference_frequency, degrees,
                         MappingOutputs{mapped, keys, key_count, first_note, last_note});
        return 1;
    } catch (const std::exception& error) {
        write_error(error_buffer, error_buffer_size, error.what());
    } catch (...) {
        write_error(error_buffer, error_buffer_size, "Unknown tuning-library error");
    }
    return 0;
}
