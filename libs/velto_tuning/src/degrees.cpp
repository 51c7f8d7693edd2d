/*
 * Gives, for a scale text and an optional mapping text, each interval's written form and the scale
 * degree every MIDI note plays. Both texts go through the Tunings readers. When no mapping is
 * given, the root-60, note-69-at-440-Hz layout is used. A Tuning table supplies each note's
 * position at TABLE_OFFSET + note. Standard exceptions from the readers or the table become the
 * error text.
 */
#include "velto_tuning/degrees.hpp"
#include "velto_tuning/tunings.hpp"

namespace velto_tuning {

namespace {

WrittenInterval written(const Tunings::Tone& tone) {
    if (tone.kind == Tunings::Tone::Ratio) return {true, tone.numerator, tone.denominator, tone.cents};
    return {false, 1, 1, tone.cents};
}

} // namespace

std::expected<KeyDegrees, std::string> key_degrees(std::string_view scl_text,
                                                   std::optional<std::string_view> kbm_text) {
    try {
        Tunings::Scale scale = Tunings::readSCLText(scl_text);
        Tunings::KeyboardMapping mapping =
            kbm_text ? Tunings::readKBMText(*kbm_text) : Tunings::startScaleOnAndTuneNoteTo(60, 69, 440.0);
        const Tunings::Tuning tuning(std::move(scale), std::move(mapping), false);
        const Tunings::Scale& tuned = tuning.scale();
        const Tunings::KeyboardMapping& keys = tuning.mapping();
        if (tuned.count < 1 || tuned.tones.size() < static_cast<std::size_t>(tuned.count))
            return std::unexpected(std::string("Scale has no notes"));

        KeyDegrees out;
        const Tunings::Tone& period = tuned.tones[static_cast<std::size_t>(tuned.count) - 1];
        // The first entry is the unison: the default interval when the period is a ratio, else 0
        // cents. The period itself is left out of the list.
        out.intervals.push_back(period.kind == Tunings::Tone::Ratio ? WrittenInterval{}
                                                                    : WrittenInterval{false, 1, 1, 0.0});
        for (std::int32_t i = 0; i + 1 < tuned.count; ++i)
            out.intervals.push_back(written(tuned.tones[static_cast<std::size_t>(i)]));
        for (int m = 0; m < static_cast<int>(NOTE_COUNT); ++m) {
            const std::int32_t position = tuning.scalePosition(m + Tunings::TABLE_OFFSET);
            const bool mapped = position >= 0 && m >= keys.first_midi_note && m <= keys.last_midi_note;
            // The degree is folded below count; a note that is unmapped or outside first..last
            // gets -1.
            out.degree[static_cast<std::size_t>(m)] = mapped ? position % tuned.count : -1;
        }
        return out;
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

} // namespace velto_tuning
