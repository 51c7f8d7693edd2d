// The .tun reader: one pass over the lines, sections and keys compared without regard to case. Files
// that depart from the format are refused with the file and line rather than guessed at.

#include "velto_tuning/prepared.hpp"
#include "velto_tuning/tun.hpp"
#include "velto_tuning/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>

namespace velto_tuning::tun {

namespace {

// Which section the lines being read belong to. Unknown covers any other bracketed header, and its
// lines are skipped.
enum class Section { None, ScaleBegin, Info, Tuning, ExactTuning, Functional, End, Unknown };

// Notes read from one of the [Tuning] or [Exact Tuning] sections, indexed by note number.
struct NoteTable {
    std::array<double, NOTE_COUNT> cents{};
    std::array<std::size_t, NOTE_COUNT> line{}; // 0: not given
    // Set by the section header alone, so an empty section still selects this table in finish.
    bool present = false;
};

// White space at both ends; beyond ASCII, decoded only when a non-ASCII byte is at an end.
std::string_view trim(std::string_view text) {
    // ' ' plus the range from tab to carriage return, which holds tab, line feed, vertical tab,
    // form feed and carriage return.
    const auto ascii_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
    if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 && static_cast<unsigned char>(text.back()) < 0x80))
        return text;
    return utf8::trim(text);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // ASCII only: adding 32 turns 'A' to 'Z' into 'a' to 'z', and all other bytes compare as
        // they are.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// The line without its comment; a ';' inside a quoted text is part of the text.
std::string_view strip_comment(std::string_view line) {
    // Each '"' toggles quoting, so after an unmatched quote the rest of the line is kept.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ';' && !quoted) return line.substr(0, i);
    }
    return line;
}

std::size_t find_unquoted(std::string_view line, char wanted) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == wanted && !quoted) return i;
    }
    return std::string_view::npos;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    // from_chars takes no '+', so one is dropped here, and a second one, as in "++5", is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Anything left after the digits, such as "5x", or anything before them, such as " 5", makes
    // the text invalid.
    if (end != text.data() + text.size()) return std::nullopt;
    // A note number too large for 64 bits is far outside 0 to 127 and is ignored like any other.
    if (error == std::errc::result_out_of_range) return text.front() == '-' ? INT64_MIN : INT64_MAX;
    if (error != std::errc{}) return std::nullopt;
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The general format takes both fixed and scientific forms. "inf" and "nan" parse but fail the
    // finite test, and overflowing text fails with an error.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string quote(std::string_view text) { return "'" + std::string(text) + "'"; }

// Holds views of the caller's text and file name, so both must outlive it. The line counter and
// note tables start fresh only at construction.
class Reader {
public:
    Reader(std::string_view text, std::string_view file_name) : text_(text), file_(file_name) {}

    std::expected<Tuning, std::string> run();

private:
    // Every error names the file and the current line_number_, so code that wants to blame another
    // line sets line_number_ first.
    std::unexpected<std::string> fail(std::string_view message) const {
        return std::unexpected(std::string(file_) + ", line " + std::to_string(line_number_) + ": " +
                               std::string(message));
    }
    std::optional<std::unexpected<std::string>> header(std::string_view line);
    std::optional<std::unexpected<std::string>> statement(std::string_view line);
    std::optional<std::unexpected<std::string>> note(std::string_view key, std::string_view value);
    std::expected<Tuning, std::string> finish();

    std::string_view text_;
    std::string_view file_;
    std::size_t line_number_ = 0;
    Section section_ = Section::None;
    // Line of the first [Functional Tuning] header, used only for the error when no other tuning
    // section exists.
    std::size_t functional_line_ = 0;
    std::string name_;
    double base_frequency_ = DEFAULT_BASE_FREQUENCY;
    NoteTable tuning_;
    NoteTable exact_;
};

std::optional<std::unexpected<std::string>> Reader::header(std::string_view line) {
    // The caller passes a trimmed, non-empty line starting with '['. The name inside the brackets
    // is trimmed again, so "[ info ]" matches Info.
    if (line.back() != ']') return fail("section header " + quote(line) + " has no closing ']'");
    const std::string_view name = trim(line.substr(1, line.size() - 2));
    section_ = Section::Unknown;
    if (equals_ignoring_case(name, "Scale Begin")) section_ = Section::ScaleBegin;
    else if (equals_ignoring_case(name, "Scale End")) section_ = Section::End;
    else if (equals_ignoring_case(name, "Info")) section_ = Section::Info;
    else if (equals_ignoring_case(name, "Tuning")) {
        section_ = Section::Tuning;
        // A section may appear more than once. Its notes go into the same table, where a repeated
        // note is still caught.
        tuning_.present = true;
    } else if (equals_ignoring_case(name, "Exact Tuning")) {
        section_ = Section::ExactTuning;
        exact_.present = true;
    } else if (equals_ignoring_case(name, "Functional Tuning")) {
        section_ = Section::Functional;
        if (functional_line_ == 0) functional_line_ = line_number_;
    }
    return std::nullopt;
}

std::optional<std::unexpected<std::string>> Reader::note(std::string_view key, std::string_view value) {
    // The key starts with "note" and the rest is the note number, so "note 69" gives 69.
    const std::string_view number_text = trim(key.substr(4));
    const auto number = parse_integer(number_text);
    if (!number) return fail("invalid note number " + quote(number_text));
    // Numbers outside 0 to NOTE_COUNT - 1, including the saturated overflow values, are skipped
    // without an error.
    if (*number < 0 || *number >= static_cast<std::int64_t>(NOTE_COUNT)) return std::nullopt;
    const auto index = static_cast<std::size_t>(*number);
    const bool exact = section_ == Section::ExactTuning;
    NoteTable& table = exact ? exact_ : tuning_;

    std::optional<double> cents;
    if (exact) {
        cents = parse_number(value);
    } else if (auto whole = parse_integer(value); whole && *whole > INT64_MIN && *whole < INT64_MAX) {
        cents = static_cast<double>(*whole);
    }
    if (!cents) {
        return fail("note " + std::to_string(index) + " needs " +
                    (exact ? "a number of cents" : "a whole number of cents") + ", not " + quote(value));
    }
    // line[index] is 0 only for a note not yet given, since line numbers start at 1.
    if (table.line[index] != 0) {
        return fail("note " + std::to_string(index) + " is given twice (first on line " +
                    std::to_string(table.line[index]) + ")");
    }
    table.cents[index] = *cents;
    table.line[index] = line_number_;
    return std::nullopt;
}

std::optional<std::unexpected<std::string>> Reader::statement(std::string_view line) {
    if (section_ == Section::None || section_ == Section::Unknown || section_ == Section::Functional)
        return std::nullopt; // text outside the sections Harmel reads

    const std::size_t equals = find_unquoted(line, '=');
    // In [Scale Begin], [Info], [Tuning] and [Exact Tuning], every line must have an unquoted '='.
    if (equals == std::string_view::npos) return fail("expected 'key = value', found " + quote(line));
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));

    if (section_ == Section::Info && equals_ignoring_case(key, "Name")) {
        // The value must be wrapped in double quotes with none inside, for example "Piano"; the
        // quotes are dropped when it is stored.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"' ||
            value.substr(1, value.size() - 2).find('"') != std::string_view::npos) {
            return fail("Name must be a text in double quotes, not " + quote(value));
        }
        name_ = std::string(value.substr(1, value.size() - 2));
        return std::nullopt;
    }
    if (section_ == Section::ExactTuning && equals_ignoring_case(key, "BaseFreq")) {
        const auto frequency = parse_number(value);
        // BaseFreq is honoured only in [Exact Tuning]. Zero, negative and non-finite values are
        // refused.
        if (!frequency || *frequency <= 0.0) return fail("BaseFreq must be a positive number of hertz, not " + quote(value));
        base_frequency_ = *frequency;
        return std::nullopt;
    }
    if ((section_ == Section::Tuning || section_ == Section::ExactTuning) && starts_with_ignoring_case(key, "note"))
        return note(key, value);
    return std::nullopt; // keys this reader does not know
}

std::expected<Tuning, std::string> Reader::run() {
    // Size is checked before any scanning, so an oversized file is refused without a line number.
    if (text_.size() > MAX_TEXT_BYTES) return std::unexpected(std::string(file_) + ": Tuning file exceeds 1 MiB");
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    // The first invalid UTF-8 offset is found once, and it is reported on the first line whose end
    // reaches it.
    const std::size_t invalid = utf8::first_invalid(text_);

    std::size_t start = 0;
    // The <= keeps the empty line after a final newline, so that line is counted; last then ends
    // the loop.
    while (start <= text_.size()) {
        // Lines end only at LF. A CR just before it is dropped below, while a lone CR elsewhere
        // stays inside the line.
        std::size_t end = text_.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text_.size();
        std::string_view line = text_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++line_number_;
        if (invalid != std::string_view::npos && invalid <= end) return fail("the file is not valid UTF-8 text");
        if (line.find('\0') != std::string_view::npos) return fail("the line holds a NUL byte");

        // Comments are stripped before trimming so that "[Info] ; x" still ends in ']'.
        line = trim(strip_comment(line));
        if (!line.empty()) {
            if (line.front() == '[') {
                if (auto error = header(line)) return *error;
                if (section_ == Section::End) break; // the first dataset is the one Harmel takes
            } else if (auto error = statement(line)) {
                return *error;
            }
        }
        if (last) break;
        start = end + 1;
    }
    return finish();
}

std::expected<Tuning, std::string> Reader::finish() {
    Tuning tuning;
    tuning.name = std::move(name_);
    // Starting values are 100 cents per note above the base, and they stay for every note the file
    // does not give.
    for (std::size_t n = 0; n < NOTE_COUNT; ++n) tuning.cents[n] = 100.0 * static_cast<double>(n);

    // [Exact Tuning] wins over [Tuning] when both are present. With [Tuning], base_frequency keeps
    // Tuning's default.
    if (exact_.present) {
        tuning.base_frequency = base_frequency_;
        std::size_t highest = 0;
        bool any = false;
        for (std::size_t n = 0; n < NOTE_COUNT; ++n) {
            if (exact_.line[n] == 0) continue;
            tuning.cents[n] = exact_.cents[n];
            highest = n;
            any = true;
        }
        // Notes above the highest one given repeat the notes above 0 shifted by its value. With only
        // note 0 given there is nothing to repeat.
        if (any && highest > 0 && highest + 1 < NOTE_COUNT) {
            const double period = exact_.cents[highest];
            // Example: with notes 0 to 12 given and note 12 = 1200, note 13 becomes note 1 + 1200
            // and note 25 becomes note 13 + 1200, which is note 1 + 2400. Missing notes below the
            // highest keep their default values.
            for (std::size_t x = highest + 1; x < NOTE_COUNT; ++x) tuning.cents[x] = tuning.cents[x - highest] + period;
            tuning.stated_period = highest;
        }
    } else if (tuning_.present) {
        for (std::size_t n = 0; n < NOTE_COUNT; ++n) {
            if (tuning_.line[n] != 0) tuning.cents[n] = tuning_.cents[n];
        }
    } else if (functional_line_ != 0) {
        line_number_ = functional_line_;
        return fail("[Functional Tuning] is not supported; save the scale with an [Exact Tuning] section");
    } else {
        return fail("the file has no [Tuning] or [Exact Tuning] section");
    }

    // Every note's frequency must be finite and positive. Cents far enough out overflow exp2 to
    // infinity or underflow it to 0.
    for (std::size_t n = 0; n < NOTE_COUNT; ++n) {
        const double frequency = tuning.frequency(n);
        if (!std::isfinite(frequency) || frequency <= 0.0) {
            const NoteTable& table = exact_.present ? exact_ : tuning_;
            std::size_t source = n;
            // A repeated note is blamed on the note it was copied from. With period 12, note 30
            // traces to note 6, or to note 12 if note 6 was not given.
            if (tuning.stated_period != 0) {
                while (source > tuning.stated_period) source -= tuning.stated_period;
                if (table.line[source] == 0 && n > tuning.stated_period) source = tuning.stated_period;
            }
            // When no line gave the note, the error keeps the line number left over from reading.
            if (table.line[source] != 0) line_number_ = table.line[source];
            char detail[96];
            std::snprintf(detail, sizeof detail, " is out of range (%.10g cents above %.10g Hz)", tuning.cents[n],
                          tuning.base_frequency);
            return fail("note " + std::to_string(n) + detail);
        }
    }
    return tuning;
}

} // namespace

// Computes base_frequency * 2^(cents / 1200), so 1200 cents is twice the base. note must be below
// NOTE_COUNT.
double Tuning::frequency(std::size_t note) const { return base_frequency * std::exp2(cents[note] / 1200.0); }

std::expected<Tuning, std::string> read(std::string_view text, std::string_view file_name) {
    return Reader(text, file_name).run();
}

} // namespace velto_tuning::tun
