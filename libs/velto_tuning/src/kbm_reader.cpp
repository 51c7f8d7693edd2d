// Scala keyboard-mapping reader (.kbm): seven header values, then one line per key ("x" = unmapped).

#include "text_scan.hpp"
#include "velto_tuning/tunings.hpp"

namespace Tunings {

namespace {

// The fields in file order; readKBMText relies on this order when it compares state < Keys.
enum class KbmState {
    MapSize,
    FirstMidiNote,
    LastMidiNote,
    ZeroNote,
    ReferenceNote,
    ReferenceFrequency,
    PeriodDegree,
    Keys,
    Trailing
};

// The field the reader was waiting for, named in the incomplete-stream error.
const char* field_name(KbmState state) {
    switch (state) {
    case KbmState::MapSize:
        return "map size.";
    case KbmState::FirstMidiNote:
        return "first midi note.";
    case KbmState::LastMidiNote:
        return "last midi note.";
    case KbmState::ZeroNote:
        return "scale zero note.";
    case KbmState::ReferenceNote:
        return "scale reference note.";
    case KbmState::ReferenceFrequency:
        return "scale reference frequency.";
    case KbmState::PeriodDegree:
        return "scale degree.";
    default:
        return "";
    }
}

// Data lines hold only blanks, digits and "."; the reference note may start with a "-".
void check_characters(std::string_view line, KbmState state, std::int64_t line_count) {
    // The message quotes the whole line and the bad byte with its signed value, e.g. 'a/97'; a
    // byte above 127 shows as negative.
    auto fail = [&](char bad) {
        std::string message = "Invalid line " + std::to_string(line_count) + ". line='";
        message += line;
        message += "'. Bad character is '";
        message += bad;
        message += "/" + std::to_string(static_cast<int>(static_cast<signed char>(bad))) + "'";
        throw TuningError(message);
    };
    // An empty data line fails with a NUL as the bad character.
    if (line.empty()) fail('\0');
    bool before_first = true; // only blanks and tabs seen so far
    for (const char c : line) {
        // Tabs are not accepted. The minus is allowed only on the reference-note line and only
        // before any other character, so " -3" passes while "3-" and "--3" fail.
        const bool allowed = c == ' ' || (c >= '0' && c <= '9') || c == '.' || c == '\r' || c == '\n' ||
                             (c == '-' && state == KbmState::ReferenceNote && before_first);
        if (!allowed) fail(c);
        if (c != ' ' && c != '\t') before_first = false;
    }
}

} // namespace

KeyboardMapping readKBMText(std::string_view text) {
    KeyboardMapping mapping;
    // Only keys read from the text remain; the other fields start at the defaults and are
    // overwritten line by line.
    mapping.keys.clear();
    KbmState state = KbmState::MapSize;
    std::int64_t line_count = 0;
    std::string raw_text;
    raw_text.reserve(text.size() + 16);

    detail::for_each_line(text, [&](std::string_view line) {
        raw_text += line;
        raw_text += '\n';
        ++line_count;

        // Comments are skipped but still counted for error messages and kept in raw_text.
        if (!line.empty() && line[0] == '!') return;
        // Only the exact line "x" marks an unmapped key, read as -1, and it is accepted in any
        // state, header fields included. Lines after the last key are not checked.
        if (line == "x") {
            line = "-1";
        } else if (state != KbmState::Trailing) {
            check_characters(line, state, line_count);
        }
        const std::int32_t integer = detail::scan_int32(line);
        switch (state) {
        case KbmState::MapSize:
            mapping.map_size = integer;
            state = KbmState::FirstMidiNote;
            break;
        case KbmState::FirstMidiNote:
            mapping.first_midi_note = integer;
            state = KbmState::LastMidiNote;
            break;
        case KbmState::LastMidiNote:
            mapping.last_midi_note = integer;
            state = KbmState::ZeroNote;
            break;
        case KbmState::ZeroNote:
            mapping.zero_note = integer;
            state = KbmState::ReferenceNote;
            break;
        case KbmState::ReferenceNote:
            mapping.reference_note = integer;
            state = KbmState::ReferenceFrequency;
            break;
        case KbmState::ReferenceFrequency:
            mapping.setReferenceFrequency(detail::scan_double(line));
            state = KbmState::PeriodDegree;
            break;
        case KbmState::PeriodDegree:
            mapping.period_degree = integer;
            // A map size of 0 reads no key lines.
            state = mapping.map_size == 0 ? KbmState::Trailing : KbmState::Keys;
            break;
        case KbmState::Keys:
            mapping.keys.push_back(integer);
            // A negative map size never matches, so every later line is a key and the count check
            // below fails.
            if (static_cast<std::int64_t>(mapping.keys.size()) == mapping.map_size)
                state = KbmState::Trailing;
            break;
        case KbmState::Trailing:
            break;
        }
    });

    // Fewer than seven header values.
    if (state < KbmState::Keys) {
        throw TuningError("Incomplete KBM stream. Only able to read " + std::to_string(line_count) +
                          " lines. Read up to " + field_name(state));
    }
    // Fewer key lines than map_size ends here, e.g. map size 12 with 11 keys.
    if (static_cast<std::int64_t>(mapping.keys.size()) != mapping.map_size) {
        throw TuningError("Different number of keys than mapping file indicates. Count is " +
                          std::to_string(mapping.map_size) + " and we parsed " +
                          std::to_string(mapping.keys.size()) + " keys.");
    }
    mapping.raw_text = std::move(raw_text);
    return mapping;
}

// Reads the whole stream first, so stream and text give the same result.
KeyboardMapping readKBMStream(std::istream& input) {
    return readKBMText(detail::read_all(input));
}

} // namespace Tunings
