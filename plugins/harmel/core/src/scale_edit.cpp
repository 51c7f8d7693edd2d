/*
 * Edits a scale as a Draft: cent values above an implied root, with the last value as the period,
 * which it then turns back into a preset. Each note may carry the written line it came from, held
 * in its NoteSource, and that line is reused only while its stored cents still equal the note, so
 * untouched lines survive a save. scala_text rebuilds the Scala file by walking the base file's
 * line layout and splicing changed notes into the tone lines. build_preset adds the key mapping
 * text. validated() checks the draft and caches its result against the fields it reads.
 */
#include "harmel_core/scale_edit.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "scala_lines.hpp"

namespace harmel_core {

namespace {

// Decodes the UTF-8 code point starting at text[i]; returns its length (1 for a stray byte).
std::size_t decode_at(std::string_view text, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    auto cont = [&](std::size_t k) {
        // The bound is checked first, so a multi-byte lead near the end of the text never reads
        // past it; such a lead then decodes as U+FFFD.
        return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F); };
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(1)) {
        // Example: bytes C3 A9 give (0x03 << 6) | 0x29 = U+00E9.
        out = (char32_t(b0 & 0x1F) << 6) | bits(1);
        return 2;
    }
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        out = (char32_t(b0 & 0x0F) << 12) | (bits(1) << 6) | bits(2);
        return 3;
    }
    if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        out = (char32_t(b0 & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
        return 4;
    }
    // Any other lead byte, or a missing continuation, gives U+FFFD with length 1, so every call
    // advances at least one byte and the scanning loops always end.
    out = 0xFFFD;
    return 1;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    // U+0085 only arises from the two-byte form C2 85; a lone 0x85 byte decodes as U+FFFD and is
    // not blank.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Cuts leading and trailing Unicode white space, multi-byte forms included; a U+FFFD from a stray
// byte counts as text and is kept. Example: bytes C2 A0, 'A', 'b', two spaces give start 2 and end
// 4, so "Ab".
std::string_view trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t c;
        const std::size_t length = decode_at(text, start, c);
        if (!is_white_space(c)) break;
        start += length;
    }
    // end only moves past characters that are not white space, so a text of nothing but blanks
    // gives an empty view.
    std::size_t end = start;
    std::size_t scan = start;
    while (scan < text.size()) {
        char32_t c;
        const std::size_t length = decode_at(text, scan, c);
        scan += length;
        if (!is_white_space(c)) end = scan;
    }
    return text.substr(start, end - start);
}

std::string fixed12(double value) {
    // to_chars, not printf: a host that set a decimal-comma locale would otherwise make "700,000000000000",
    // which the Scala reader takes as the ratio 700/1. Twelve decimals of the largest double fit in 400.
    char buffer[400];
    // Example: 700.0 becomes "700.000000000000".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 12);
    // On failure the note line is empty rather than a wrong number.
    if (error != std::errc{}) return {};
    return std::string(buffer, end);
}

// Lines end at a line feed, a carriage return, or the pair, as the mapping reader splits them (a file
// with lone carriage returns would otherwise be one line, and the new keys would be silently dropped);
// a final line end does not start another line.
std::vector<std::string_view> split_lines(std::string_view text) {
    // Example: a, CR LF, b, CR, c, LF gives "a", "b", "c"; an empty line between two line feeds is
    // kept, and an empty text gives no lines.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        // A carriage return directly followed by a line feed is one line end, not two.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

// Blank and '!' comment lines are copied. Among the data lines, those counted from 0 as 3 and 4
// are replaced by the new numbers; these are the places where the mapping generated in
// build_preset puts the root and reference keys. A replaced line loses any other text it held,
// leading blanks included.
std::string rewrite_mapping(std::string_view base, std::int32_t root_note, std::int32_t reference_note) {
    std::string out;
    std::size_t data_line = 0;
    for (std::string_view line : split_lines(base)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || trimmed.front() == '!') {
            out += line;
        } else {
            if (data_line == 3) out += std::to_string(root_note);
            else if (data_line == 4) out += std::to_string(reference_note);
            else out += line;
            ++data_line;
        }
        // Every line is ended with a line feed, so carriage-return endings become line feeds and a
        // text without a final line end gains one.
        out += '\n';
    }
    return out;
}

// The first line of every edited Scala text; scala_text does not add it again when the base
// already starts with it, so repeated edits keep one mark.
constexpr std::string_view EDITED_MARK = "! Edited in Velto Harmel";

// The base scale's notes as written, each standing in for its own degree. A text whose tones cannot be
// matched to the prepared degrees gives notes without texts (written in cents).
std::vector<NoteSource> base_note_sources(std::string_view scl_text, const std::vector<double>& degrees) {
    std::vector<NoteSource> sources(degrees.size());
    const scala_lines::Layout layout = scala_lines::layout(scl_text);
    // Tone lines and prepared degrees must pair one to one; otherwise no note keeps its text.
    if (layout.tones.size() != degrees.size()) return sources;
    for (std::size_t k = 0; k < degrees.size(); ++k) {
        auto text = read_note_line(layout.lines[layout.tones[k]].text);
        // One unreadable tone line drops the texts of all notes, not just its own.
        if (!text) return std::vector<NoteSource>(degrees.size());
        // The stored cents are set to the prepared degree so that note_text's exact comparison
        // holds while the note is untouched; origin k ties the note to the k-th tone line for
        // scala_text.
        text->cents = degrees[k];
        sources[k] = NoteSource{std::move(*text), static_cast<std::int32_t>(k)};
    }
    return sources;
}

// The count line with its number replaced: blanks before it and anything after it stay.
std::string rewrite_count(std::string_view line, std::size_t count) {
    // Example: "  12 ! tones" with count 13 gives "  13 ! tones". A leading sign is replaced along
    // with the digits, and a line without digits gets the number inserted after its blanks.
    std::size_t start = line.find_first_not_of(" \t\v\f");
    if (start == std::string_view::npos) start = line.size();
    std::size_t end = start;
    if (end < line.size() && (line[end] == '+' || line[end] == '-')) ++end;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9')
        ++end;
    return std::string(line.substr(0, start)) + std::to_string(count) + std::string(line.substr(end));
}

} // namespace

// Designated initialisers run in declaration order, so .sources copies the vector before
// .base_sources moves from it; with the two swapped, sources would be empty.
Draft Draft::from_validated(const ValidatedScale& scale) {
    const Prepared& prepared = scale.prepared();
    std::vector<NoteSource> sources = base_note_sources(scale.preset().scl_text, prepared.degrees);
    return Draft{
        .base = scale,
        .base_preset = scale.preset(),
        .base_prepared = prepared,
        .name = scale.preset().display_name,
        .notes = prepared.degrees,
        .sources = sources,
        .base_sources = std::move(sources),
        .root_note = prepared.root_note,
        .reference_note = prepared.reference_note,
        .mapping_reset = false,
        .name_typed = false,
        .validation_cache = std::nullopt,
    };
}

const NoteText* Draft::note_text(std::size_t index) const {
    // A sources list out of step with notes, or an index past the end, gives no text.
    if (sources.size() != notes.size() || index >= notes.size()) return nullptr;
    const NoteText& text = sources[index].text;
    // A text is reused only while its stored cents equal the note exactly; any change to the
    // number sends the note back to fixed12 cents, and an empty line means the note has no text.
    if (text.line.empty() || text.cents != notes[index]) return nullptr;
    return &text;
}

void Draft::set_note(std::size_t index, NoteText text) {
    if (index >= notes.size()) return;
    // Sources may lag behind notes, so they are grown before the index is written.
    sources.resize(notes.size());
    notes[index] = text.cents;
    sources[index].text = std::move(text);
}

bool Draft::changed() const {
    // A mapping reset counts as a change even when it left root and reference at their base
    // values.
    return name != base_preset.display_name || notes != base_prepared.degrees || sources != base_sources ||
           root_note != base_prepared.root_note || reference_note != base_prepared.reference_note ||
           mapping_reset;
}

std::optional<std::string> Draft::notice() const {
    // The messages number the implied root as note 1, so index j is note j + 2. Only the first
    // problem is reported, and a note above the period is named before an ordering fault. Example:
    // {100, 50, 1200} gives "Note 3 is not above note 2".
    if (notes.size() < 2) return std::nullopt;
    const double period = notes.back();
    for (std::size_t j = 0; j + 1 < notes.size(); ++j) {
        const std::string note = "Note " + std::to_string(j + 2);
        if (notes[j] > period) return note + " lies above the period";
        if (j == 0 && notes[0] <= 0.0) return note + " is not above the root";
        if (j > 0 && notes[j] <= notes[j - 1]) return note + " is not above note " + std::to_string(j + 1);
    }
    return std::nullopt;
}

std::expected<void, std::string> Draft::insert_note(std::size_t index) {
    const std::size_t n = notes.size();
    if (n >= MAX_NOTES) return std::unexpected("Use at most 4096 notes.");
    if (index >= n) return std::unexpected("Invalid note position.");
    // The new note goes midway between its neighbours, with 0 cents standing for the root before
    // index 0. Example: notes {200, 1200} and index 1 insert 700. index must be below the note
    // count, so nothing can be inserted after the period.
    const double a = index == 0 ? 0.0 : notes[index - 1];
    const double b = notes[index];
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(index), (a + b) * 0.5);
    // Sources are first brought to the old note count so that the new default source lands at the
    // same index as the new note.
    sources.resize(n);
    sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(index), NoteSource{});
    return {};
}

// Inserts midway between the last note below the period and the period. On an empty draft the
// index wraps to the largest size_t, and insert_note rejects it.
std::expected<void, std::string> Draft::add_note() { return insert_note(notes.size() - 1); }

std::expected<void, std::string> Draft::remove_note(std::size_t index) {
    // The last note is the period and the root is not stored, so only indices below size - 1 can
    // be removed.
    if (notes.empty() || index >= notes.size() - 1) return std::unexpected("The root and period cannot be removed.");
    sources.resize(notes.size());
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(index));
    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(index));
    return {};
}

std::expected<void, std::string> Draft::equal_divisions(std::size_t count, double period_cents) {
    if (count < 1 || count > MAX_NOTES || !std::isfinite(period_cents) || period_cents <= 0.0 ||
        period_cents > MAX_PERIOD_CENTS) {
        return std::unexpected("Use 1\u20134096 notes and a positive period up to 96000 cents.");
    }
    // A period written as a ratio keeps its text when the division keeps the period.
    NoteSource period;
    if (const NoteText* text = notes.empty() ? nullptr : note_text(notes.size() - 1);
        text != nullptr && text->cents == period_cents) {
        // Origin -1 ties the kept period text to no base tone, so scala_text leaves it to the last
        // tone's place.
        period = NoteSource{*text, -1};
    }
    notes.clear();
    // Example: count 5 and period 1200 give 240, 480, 720, 960, 1200.
    for (std::size_t k = 1; k <= count; ++k) notes.push_back(static_cast<double>(k) * period_cents / double(count));
    notes.back() = period_cents; // k × p ÷ k can miss p by a rounding step
    // Every other note loses its text and is written in cents.
    sources.assign(count, NoteSource{});
    sources.back() = std::move(period);
    // A name the user typed is kept; otherwise the name follows the division.
    if (!name_typed) name = equal_division_name(count, period_cents);
    // Keys go back to root 60 and reference 69, which build_preset writes as no mapping text at
    // all.
    mapping_reset = true;
    root_note = 60;
    reference_note = 69;
    return {};
}

DraftState Draft::state() const {
    // name_typed is in the snapshot so restoring also restores whether the name may still follow
    // equal divisions; the validation cache is left out because validated() re-checks it against
    // these fields.
    return DraftState{name, notes, root_note, reference_note, mapping_reset, sources, name_typed};
}

void Draft::restore_state(const DraftState& snapshot) {
    name = snapshot.name;
    notes = snapshot.notes;
    sources = snapshot.sources;
    name_typed = snapshot.name_typed;
    root_note = snapshot.root_note;
    reference_note = snapshot.reference_note;
    mapping_reset = snapshot.mapping_reset;
}

std::string Draft::scala_text(std::string_view trimmed_name) const {
    // Uses a note's own text while note_text accepts it, and otherwise its cents with twelve
    // decimals.
    const auto line_of = [&](std::size_t m) {
        const NoteText* text = note_text(m);
        return text != nullptr ? text->line : fixed12(notes[m]);
    };
    const scala_lines::Layout layout = scala_lines::layout(base_preset.scl_text);
    // Without a count line, or with tone lines that do not match the base sources, the base layout
    // cannot be followed. A plain file is then written: the mark, the name as description, the
    // count, and one line per note.
    if (!layout.count || layout.tones.empty() || layout.tones.size() != base_sources.size()) {
        std::string scl = std::string(EDITED_MARK) + "\n" + std::string(trimmed_name) + "\n" +
                          std::to_string(notes.size()) + "\n";
        for (std::size_t m = 0; m < notes.size(); ++m)
            scl += line_of(m) + "\n";
        return scl;
    }

    // Every line of the base is kept except the lines of notes that changed; new notes go where their
    // neighbours are, and a description that was the scale's name follows a new name.
    const std::string_view ending = layout.lines.front().ending.empty() ? "\n" : layout.lines.front().ending;
    std::vector<std::pair<std::string, std::string_view>> out;
    if (layout.lines.front().text != EDITED_MARK) out.emplace_back(EDITED_MARK, ending);
    // The description is renamed only if it equalled the base name, blanks aside, and the name
    // changed; any other description stays.
    const bool name_follows =
        trim(layout.lines[*layout.description].text) == trim(base_preset.display_name) &&
        trimmed_name != trim(base_preset.display_name);
    std::size_t next_tone = 0;
    std::size_t next_note = 0;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const scala_lines::Line& line = layout.lines[i];
        if (i == *layout.description && name_follows) {
            out.emplace_back(std::string(trimmed_name), line.ending);
        } else if (i == *layout.count && notes.size() != layout.tones.size()) {
            out.emplace_back(rewrite_count(line.text, notes.size()), line.ending);
        } else if (next_tone < layout.tones.size() && i == layout.tones[next_tone]) {
            const bool last_tone = next_tone + 1 == layout.tones.size();
            // Notes keep their order, so the search for this tone's note stops at a later tone's.
            const auto tone = static_cast<std::int32_t>(next_tone);
            // Notes whose origin lies below this tone are passed over, to be written in a later
            // kept tone's block; the search stops at this tone's note or at one from a later tone.
            // If sources are out of step with notes, nothing is kept and every note waits for the
            // last tone.
            std::size_t through = next_note;
            while (through < notes.size() && sources.size() == notes.size() &&
                   sources[through].origin != tone && sources[through].origin < tone)
                ++through;
            const bool kept =
                through < notes.size() && sources.size() == notes.size() && sources[through].origin == tone;
            // The last tone's place takes every note left; a base note that is gone leaves no line.
            const std::size_t end = last_tone ? notes.size() : kept ? through + 1 : next_note;
            for (std::size_t m = next_note; m < end; ++m)
                out.emplace_back(line_of(m), ending);
            // The last note written here takes the tone line's own ending, so the text after the
            // block keeps its separation.
            if (end > next_note) out.back().second = line.ending;
            next_note = end;
            ++next_tone;
        } else {
            out.emplace_back(std::string(line.text), line.ending);
        }
    }
    std::string scl;
    for (std::size_t i = 0; i < out.size(); ++i) {
        scl += out[i].first;
        // A line without an ending, such as the base's last line when notes now follow it, gets
        // the file ending; only the final line may stay unterminated.
        scl += out[i].second.empty() && i + 1 < out.size() ? ending : out[i].second;
    }
    return scl;
}

Preset Draft::build_preset() const {
    // Texts count too: the same cents written as a different text is a change.
    const bool notes_unchanged = notes == base_prepared.degrees && sources == base_sources;
    const bool unchanged = notes_unchanged && root_note == base_prepared.root_note &&
                           reference_note == base_prepared.reference_note && !mapping_reset;
    const std::string trimmed(trim(name));
    Preset preset = base_preset;
    preset.display_name = trimmed;
    // Only blanks around the name, if anything, changed. The base preset is returned with its
    // source_id, so validated() can hand back the base scale itself.
    if (unchanged && trimmed == base_preset.display_name) return preset;

    // From here on the preset is a new scale and loses its source_id.
    preset.source_id.reset();
    preset.description = "Edited from " + base_preset.display_name + ".";
    if (unchanged) return preset;

    // Only the notes are in the Scala text: a change of keys alone keeps it as it was.
    if (!notes_unchanged) preset.scl_text = scala_text(trimmed);

    // A reset mapping, or a base without one, is generated afresh; root 60 with reference 69 needs
    // no mapping text.
    if (mapping_reset || !base_preset.kbm_text) {
        if (root_note == 60 && reference_note == 69) {
            preset.kbm_text.reset();
        } else {
            // Linear over all 128 keys, reference at 440 Hz, no formal period degree.
            preset.kbm_text = "0\n0\n127\n" + std::to_string(root_note) + "\n" + std::to_string(reference_note) +
                              "\n440.0\n0\n";
        }
    } else {
        // Otherwise the base mapping keeps its comments and other values, and only its root and
        // reference lines are replaced.
        preset.kbm_text = rewrite_mapping(*base_preset.kbm_text, root_note, reference_note);
    }
    return preset;
}

std::expected<ValidatedScale, std::string> Draft::validated() {
    // Compared in place: the editor asks every frame, and a copy of the notes would allocate each time.
    if (validation_cache) {
        const DraftState& last = validation_cache->first;
        // name_typed is not compared because it does not affect the result.
        if (last.name == name && last.notes == notes && last.sources == sources &&
            last.root_note == root_note && last.reference_note == reference_note &&
            last.mapping_reset == mapping_reset) {
            return validation_cache->second;
        }
    }
    DraftState current = state();

    std::expected<ValidatedScale, std::string> result = std::unexpected(std::string());
    const std::string_view trimmed = trim(name);
    bool finite = true;
    for (double note : notes) finite = finite && std::isfinite(note);
    // The untrimmed name is searched, so a line break anywhere, even among trailing blanks, is
    // refused.
    if (trimmed.empty() || name.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos) {
        result = std::unexpected("Give the scale a name on one line.");
    } else if (notes.empty() || notes.size() > MAX_NOTES || !finite) {
        result = std::unexpected("Use 1\u20134096 finite intervals.");
    } else if (root_note < 0 || root_note > 127 || reference_note < -256 || reference_note > 255) {
        result = std::unexpected("Root must be 0\u2013127; reference must be \u2212256\u2013255.");
    } else {
        Preset preset = build_preset();
        // An unchanged draft returns the base scale without validating it again.
        if (preset == base_preset) result = base;
        else result = ValidatedScale::create(std::move(preset));
    }
    // Failures are cached too, so an invalid draft is not rebuilt every frame.
    validation_cache.emplace(std::move(current), result);
    return result;
}

} // namespace harmel_core
