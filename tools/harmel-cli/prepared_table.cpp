/*
 * Renders a prepared tuning as a fixed-width text table. note_degrees rebuilds the tuning from the
 * same scl and kbm texts to find each note's scale position. cents_from_twelve_edo and note_name
 * derive two columns per note, and prepared_table writes a summary, a header and one row per
 * frequency. Rows index the frequencies and the degrees by the same note number, so both must come
 * from the same texts.
 */
#include "prepared_table.hpp"

#include "velto_tuning/tunings.hpp"

#include <cmath>
#include <cstdio>

namespace harmel_cli {

std::expected<NoteDegrees, std::string> note_degrees(std::string_view scl_text, std::optional<std::string_view> kbm_text) {
    // The same readers and default mapping as the preparation, so a tuning that prepared builds here too.
    try {
        const Tunings::Scale scale = Tunings::readSCLText(scl_text);
        const Tunings::KeyboardMapping mapping =
            kbm_text ? Tunings::readKBMText(*kbm_text) : Tunings::startScaleOnAndTuneNoteTo(60, 69, 440.0);
        const Tunings::Tuning tuning(scale, mapping, false);
        NoteDegrees degrees{};
        for (std::size_t m = 0; m < degrees.size(); ++m)
            degrees[m] = tuning.scalePosition(static_cast<int>(m) + Tunings::TABLE_OFFSET);
        return degrees;
    } catch (const Tunings::TuningError& error) {
        return std::unexpected(error.text());
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

double cents_from_twelve_edo(double frequency, std::int32_t note, std::int32_t reference_note) {
    // The 12-EDO frequency of the note when the reference note sounds at 440 Hz. For note 81 with
    // reference 69 that is 880 Hz, so 880 Hz gives 0 cents and 890 Hz about +19.6 cents.
    const double edo = 440.0 * std::exp2((note - reference_note) / 12.0);
    return 1200.0 * std::log2(frequency / edo);
}

std::string note_name(std::int32_t note) {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Octave -1 starts at note 0, so 60 gives 4. Integer division truncates toward zero, so
    // negative notes subtract 11 first to round down: -1 gives -12 / 12 - 1 = -2, and with pitch
    // 11 that makes "B-2".
    const std::int32_t octave = note >= 0 ? note / 12 - 1 : (note - 11) / 12 - 1;
    // Adding 12 before the second modulo keeps the pitch in 0..11 for negative notes, whose %
    // result is negative.
    const std::int32_t pitch = ((note % 12) + 12) % 12;
    return names[pitch] + std::to_string(octave);
}

std::string prepared_table(const velto_tuning::Prepared& prepared, const NoteDegrees& degrees) {
    // The command never sets a locale, so printf writes decimal points.
    std::string out;
    // snprintf cuts any line longer than 160 bytes instead of overrunning.
    char line[160];
    std::snprintf(line, sizeof line,
                  "%zu degrees, period ratio %.6f (%.3f cents); root note %d, reference note %d at 440 Hz\n\n",
                  prepared.degree_count, prepared.period_ratio, 1200.0 * std::log2(prepared.period_ratio),
                  prepared.root_note, prepared.reference_note);
    out += line;
    std::snprintf(line, sizeof line, "%4s  %-4s  %14s  %15s  %6s\n", "Note", "Name", "Frequency (Hz)",
                  "Cents vs 12-EDO", "Degree");
    out += line;
    // One row per frequency. degrees is read at the same index, so it must hold at least as many
    // entries as frequencies.
    for (std::int32_t m = 0; m < static_cast<std::int32_t>(prepared.frequencies.size()); ++m) {
        const double hz = prepared.frequencies[static_cast<std::size_t>(m)];
        double cents = cents_from_twelve_edo(hz, m, prepared.reference_note);
        if (std::fabs(cents) < 0.005) cents = 0.0; // no "-0.00"
        // A note that is both root and reference gets one combined mark.
        const std::string mark = m == prepared.root_note && m == prepared.reference_note ? "  root, reference"
                                 : m == prepared.root_note                               ? "  root"
                                 : m == prepared.reference_note                          ? "  reference"
                                                                                         : "";
        std::snprintf(line, sizeof line, "%4d  %-4s  %14.4f  %+15.2f  %6d%s\n", m, note_name(m).c_str(), hz, cents,
                      degrees[static_cast<std::size_t>(m)], mark.c_str());
        out += line;
    }
    return out;
}

} // namespace harmel_cli
