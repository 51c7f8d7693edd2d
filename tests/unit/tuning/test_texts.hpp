/*
 * Produces SCL and KBM texts from a few numbers so each test spells out only the fields it varies;
 * TWELVE_EDO is built once from equal_temperament(12).
 */
#pragma once
// Scale and mapping texts shared by the tuning tests.

#include <cstdio>
#include <string>

namespace tuning_test {

inline std::string equal_temperament(int notes) {
    // The header is a name comment, an empty comment, the description and the indented count,
    // followed by another empty comment.
    std::string text = "! " + std::to_string(notes) + "edo.scl\n!\n" + std::to_string(notes) + " equal\n " +
                       std::to_string(notes) + "\n!\n";
    for (int i = 1; i <= notes; ++i) {
        char line[64];
        // Tone i is 1200*i/notes cents printed with six decimals, so the last line is always
        // 1200.000000, closing the octave.
        std::snprintf(line, sizeof line, " %.6f\n", 1200.0 * i / notes);
        text += line;
    }
    return text;
}

inline const std::string TWELVE_EDO = equal_temperament(12);

// map size, first, last, zero, reference, frequency, period degree, then keys.
inline std::string mapping_text(int size, int first, int last, int zero, int reference,
                                const std::string& freq, int period, const std::string& keys = "") {
    // A comment line comes first, then the seven fields one per line. freq is taken as text so
    // tests can pass malformed values such as ".". keys must already end each line with a newline.
    return "! test.kbm\n" + std::to_string(size) + "\n" + std::to_string(first) + "\n" +
           std::to_string(last) + "\n" + std::to_string(zero) + "\n" + std::to_string(reference) + "\n" +
           freq + "\n" + std::to_string(period) + "\n" + keys;
}

// Gives "0\n1\n…" for count slots, mapping each slot i to degree i.
inline std::string identity_keys(int count) {
    std::string keys;
    for (int i = 0; i < count; ++i)
        keys += std::to_string(i) + "\n";
    return keys;
}

} // namespace tuning_test
