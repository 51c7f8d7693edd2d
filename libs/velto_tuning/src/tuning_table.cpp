// The 512-entry tuning table and the generated linear mapping.

#include "velto_tuning/tunings.hpp"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace Tunings {

namespace {

constexpr double LN2 = 0.6931471805599453;
// Upper bound on zero-note shifts. A reference note further away than this many mapping
// repetitions is refused.
constexpr int MAX_ZERO_NOTE_MOVES = 1024;

// Integer division and remainder that round towards minus infinity.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    std::int64_t r = a % b;
    if (r < 0) r += b;
    return r;
}

} // namespace

// Only the strict behaviour is offered: a reference note on an unmapped key is always an error.
Tuning::Tuning(const Scale& scale, const KeyboardMapping& mapping, bool /*allow_unmapped_reference*/)
    : scale_(scale), mapping_(mapping) {
    build();
}

Tuning::Tuning(Scale&& scale, KeyboardMapping&& mapping, bool /*allow_unmapped_reference*/)
    : scale_(std::move(scale)), mapping_(std::move(mapping)) {
    build();
}

// Fills log2_table_, ratio_table_ and scale_position_table_ for all TABLE_SIZE entries from the
// stored scale and mapping. Every error is thrown before any entry is written.
void Tuning::build() {
    const Scale& scale = scale_;
    const KeyboardMapping& mapping = mapping_;
    const std::int64_t n = scale.count;
    if (n < 1) {
        throw TuningError("Unable to tune to a scale with no notes. Your scale provided " +
                          std::to_string(n) + " notes.");
    }
    if (scale.tones.size() < static_cast<std::size_t>(n)) {
        // Only a hand-built scale can get here; the reader always fills count tones.
        throw TuningError("Read fewer notes than count in file. Count = " + std::to_string(n) +
                          " notes. Array size = " + std::to_string(scale.tones.size()));
    }
    const std::int64_t map_size = mapping.map_size;
    const std::int64_t r = mapping.reference_note;
    if (map_size > 0 && mapping.keys.size() < static_cast<std::size_t>(map_size)) {
        // Likewise unreachable from the reader, which checks the key count.
        throw TuningError("Different number of keys than mapping file indicates. Count is " +
                          std::to_string(map_size) + " and we parsed " + std::to_string(mapping.keys.size()) +
                          " keys.");
    }

    // Move the zero note by whole repetitions of the mapping towards the reference note.
    std::int64_t z = mapping.zero_note;
    if (map_size > 0) {
        int moves = 0;
        bool reached = true;
        // Example with 12 keys: z = 60 and r = 50 moves z to 48, r = 72 moves it to 72, and r = 69
        // leaves it at 60.
        if (r < z) {
            while (z > r && moves < MAX_ZERO_NOTE_MOVES) {
                z -= map_size;
                ++moves;
            }
            reached = z <= r;
        } else {
            // Also move when r is exactly one repetition above z: the reference degree is read from key 0
            // of the repetition that starts at z, so leaving z one repetition low would put every other
            // note a whole period too high.
            while (z + map_size <= r && moves < MAX_ZERO_NOTE_MOVES) {
                z += map_size;
                ++moves;
            }
            reached = z + map_size > r;
        }
        if (!reached) {
            throw TuningError("Keyboard mapping cannot reach the tuning constant note. The mapping has " +
                              std::to_string(map_size) + " keys starting at " +
                              std::to_string(mapping.zero_note) + ", and the tuning constant note is " +
                              std::to_string(r) + ", which is too far away to map.");
        }
    }

    // Keys beyond one period: repeat the scale R times so that every key names a real degree. Only the
    // tones' octave values take part in the table, so those are all that is kept.
    std::vector<double> octave_values;
    octave_values.reserve(static_cast<std::size_t>(n));
    for (std::int64_t j = 0; j < n; ++j)
        octave_values.push_back(scale.tones[j].octave_value);
    std::int64_t period_degree = mapping.period_degree;
    std::int64_t count = n;
    if (!mapping.keys.empty()) {
        double widest = 1.0;
        for (const std::int32_t key : mapping.keys) {
            // Example: 7 notes with a key naming degree 10 gives ceil(10 / 7) = 2, so the scale is
            // listed twice as 14 degrees and period_degree doubles.
            widest = std::max(widest, std::ceil(static_cast<double>(key) / static_cast<double>(n)));
        }
        const auto repeats = static_cast<std::int64_t>(widest);
        if (repeats >= 2) {
            const double period_cents = scale.tones[n - 1].cents;
            octave_values.reserve(static_cast<std::size_t>(n * repeats));
            for (std::int64_t q = 1; q < repeats; ++q) {
                for (std::int64_t j = 0; j < n; ++j) {
                    // The copies lie whole periods higher, where the period is the cents of the
                    // last tone.
                    const double cents = scale.tones[j].cents + static_cast<double>(q) * period_cents;
                    octave_values.push_back(cents / 1200.0 + 1.0);
                }
            }
            count = n * repeats;
            period_degree *= repeats;
            // A period_degree of 0 stays 0 after doubling, so it is set to the new count.
            if (period_degree == 0) period_degree = count;
        }
    }
    const std::int64_t big_n = count;
    if (period_degree > big_n) {
        throw TuningError("Unable to apply mapping of size " + std::to_string(period_degree) +
                          " to smaller scale of size " + std::to_string(big_n));
    }

    // Note k lives at table entry k + TABLE_OFFSET.
    const std::int64_t reference_entry = r + TABLE_OFFSET;
    // This is log2 of the reference pitch minus 1; 440 Hz gives about 7.781.
    const double pitch_offset = std::log(mapping.reference_pitch) / LN2 - 1.0;
    // The period in octaves: a last tone of 1200 cents has octave value 2, which gives 1.
    const double period = octave_values[big_n - 1] - 1.0;

    // The degree the reference note plays.
    std::int64_t p = r - z;
    // Without a mapping, the reference plays degree r - z, for example 69 - 60 = 9.
    if (map_size > 0) {
        const std::int64_t x = floor_mod(p, map_size);
        p = mapping.keys[static_cast<std::size_t>(x)];
        if (p == -1) {
            throw TuningError(
                "Keyboard mapping is tuning an unmapped key. Your tuning mapping is mapping key " +
                std::to_string(r) + " as the tuning constant note, but that is scale note " +
                std::to_string(x) + " given your scale root of " + std::to_string(mapping.zero_note) +
                " which your mapping does not assign. Please set your tuning constant note to a "
                "mapped key.");
        }
    }

    // Pitch of the reference degree above the root, in octaves.
    double reference_offset = 0.0;
    if (p > 0) {
        double shift = 0.0;
        while (p > big_n) {
            p -= big_n;
            shift -= period;
        }
        // Degrees above big_n fold down by whole periods. With 12 equal steps and p = 9, the
        // offset is 900 / 1200 = 0.75.
        reference_offset = octave_values[p - 1] - 1.0 - shift;
    } else if (p < 0) {
        double shift = 0.0;
        while (p < 0) {
            p += big_n;
            shift += period;
        }
        // Negative degrees fold up. Landing on 0 means the root, shifted down by whole periods.
        reference_offset = p == 0 ? -shift : octave_values[p - 1] - 1.0 - shift;
    }

    for (int i = 0; i < TABLE_SIZE; ++i) {
        if (i == reference_entry) {
            // The reference entry gets the reference pitch exactly: log2 is log2(reference_pitch),
            // and ratio_table_ holds 2 to that power, for example 440 for 440 Hz.
            log2_table_[i] = 1.0 + pitch_offset;
            ratio_table_[i] = std::pow(2.0, log2_table_[i]);
            scale_position_table_[i] = static_cast<std::int32_t>(floor_mod(p, big_n));
            continue;
        }
        // d counts keys from the zero note, so d = 0 is the root.
        const std::int64_t d = i - TABLE_OFFSET - z;
        std::int64_t rounds = 0;
        std::int64_t j = 0;
        auto split = [&](std::int64_t v) {
            rounds = v / big_n;
            j = v % big_n;
            if (j < 0) {
                j += big_n;
                rounds -= 1;
            }
        };
        if (map_size == 0) {
            // Without a mapping, key z + d plays degree d. split(d - 1) picks octave_values[d - 1]
            // for d = 1 to big_n. For d = 0 it picks the last degree one period down, whose octave
            // value minus the period is 1.
            split(d - 1);
        } else {
            const std::int64_t key = floor_mod(d, map_size);
            const std::int64_t rotations = floor_div(d, map_size);
            const std::int64_t c = mapping.keys[static_cast<std::size_t>(key)];
            // Unmapped keys get position -1 and log2 pitch_offset, which is half the reference
            // pitch.
            if (c < 0) {
                scale_position_table_[i] = -1;
                log2_table_[i] = pitch_offset;
                ratio_table_[i] = std::pow(2.0, pitch_offset);
                continue;
            }
            // With a separate period degree, each rotation of the mapping advances one period. A
            // key value of 0 stands for the last degree of the previous rotation.
            if (period_degree > 0 && period_degree != map_size) {
                rounds = rotations;
                j = c - 1;
                if (c == 0) {
                    j = period_degree - 1;
                    rounds = rotations - 1;
                }
            } else {
                // Otherwise the key is moved to the degree it names, c, and counted as in the
                // unmapped case. With keys equal to their positions, this is split(d - 1).
                split(d - (key - c) - 1);
            }
        }
        // Trace with 12 equal steps, z = 60 and r = 69 at 440 Hz: note 60 has j = 11 and rounds =
        // -1. So pitch = 2 - 1 - 0.75 = 0.25, log2 = 8.031, about 261.6 Hz.
        const double pitch = octave_values[j] + static_cast<double>(rounds) * period - reference_offset;
        log2_table_[i] = pitch + pitch_offset;
        ratio_table_[i] = std::pow(2.0, log2_table_[i]);
        // Positions count from the root: j = 11 in 12 degrees gives 0, and j = 0 gives 1.
        scale_position_table_[i] = static_cast<std::int32_t>((j + 1) % big_n);
    }
}

// Builds KBM text with a map size of 0 and octave degree 0, then parses it with readKBMText. The
// frequency goes through the stream's default six-significant-digit formatting. The classic locale
// keeps its decimal point '.'.
KeyboardMapping startScaleOnAndTuneNoteTo(std::int32_t zero_note, std::int32_t reference_note,
                                          double frequency) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "! Automatically generated mapping, tuning note " << reference_note << " to " << frequency
         << " Hz\n"
         << "!\n"
         << "! Size of map\n"
         << 0 << "\n"
         << "! First and last MIDI notes to map - map the entire keyboard\n"
         << 0 << "\n"
         << 127 << "\n"
         << "! Middle note where the first entry in the scale is mapped.\n"
         << zero_note << "\n"
         << "! Reference note where frequency is fixed\n"
         << reference_note << "\n"
         << "! Frequency for MIDI note " << reference_note << "\n"
         << frequency << "\n"
         << "! Scale degree for formal octave. This is an empty mapping, so:\n"
         << 0 << "\n"
         << "! Mapping. This is an empty mapping so list no keys\n";
    KeyboardMapping mapping = readKBMText(text.str());
    mapping.name = "Mapping from patch";
    return mapping;
}

} // namespace Tunings
