/*
 * Turns typed note text into NoteText values and formats notes and scales back into labels.
 * parse_typed_note strips blanks and an optional trailing unit. It then chooses cents for text
 * with exactly one '.' or ',' and no '/', and the ratio path otherwise. Both paths build a
 * canonical line and pass it to read_note_line, which uses Tunings::toneFromString and turns its
 * TuningError into an empty result. User errors are always one of the three fixed messages.
 */
#include "harmel_core/note_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <velto_tuning/tunings.hpp>

namespace harmel_core {

namespace {

constexpr const char* NEITHER_FORM = "Type a ratio such as 5/4 or cents such as 386.3";
constexpr const char* NOT_POSITIVE = "A ratio needs whole numbers above 0, such as 5/4.";
constexpr const char* TOO_LARGE = "Keep each number of a ratio to at most 18 digits.";

// Trims spaces and tabs only; all-blank text gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool all_digits(std::string_view text) {
    // Empty text is not digits, so terms like "" in "5/" fail.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One term of a typed ratio: digits only; a sign is refused as "not above 0", as is zero.
std::expected<std::string_view, std::string> ratio_term(std::string_view term) {
    term = trim_blanks(term);
    // "-3" is reported as not positive. A bare "-" falls through to NEITHER_FORM.
    if (term.starts_with('-') && all_digits(term.substr(1))) return std::unexpected(NOT_POSITIVE);
    if (!all_digits(term)) return std::unexpected(NEITHER_FORM);
    // Leading zeros are dropped before the digit limit, so "0005" passes as "5". An all-zero term
    // such as "000" is refused as not positive.
    const auto significant = term.find_first_not_of('0');
    if (significant == std::string_view::npos) return std::unexpected(NOT_POSITIVE);
    term.remove_prefix(significant);
    if (term.size() > MAX_RATIO_DIGITS) return std::unexpected(TOO_LARGE);
    return term;
}

std::expected<NoteText, std::string> typed_ratio(std::string_view text) {
    // With no slash, substr(0, npos) takes the whole text and the line is the numerator alone. "5
    // / 4" becomes "5/4" because each term is trimmed. A second slash ends up in the denominator
    // term and fails as NEITHER_FORM.
    const auto slash = text.find('/');
    auto numerator = ratio_term(text.substr(0, slash));
    if (!numerator) return std::unexpected(numerator.error());
    std::string line(*numerator);
    if (slash != std::string_view::npos) {
        auto denominator = ratio_term(text.substr(slash + 1));
        if (!denominator) return std::unexpected(denominator.error());
        line += '/';
        line += *denominator;
    }
    auto note = read_note_line(line);
    if (!note) return std::unexpected(NEITHER_FORM);
    return *note;
}

std::expected<NoteText, std::string> typed_cents(std::string_view text) {
    std::string number(text);
    // Accepts a comma as decimal separator: "386,3" becomes "386.3".
    std::replace(number.begin(), number.end(), ',', '.');
    // from_chars refuses a leading '+', so "+12.5" is read as "12.5". A '-' is accepted as is.
    if (number.starts_with('+')) number.erase(0, 1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole string must be consumed, so "1.2x" fails. Infinities are refused as well.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() ||
        !std::isfinite(value))
        return std::unexpected(NEITHER_FORM);
    auto note = read_note_line(number);
    if (!note || !std::isfinite(note->cents)) return std::unexpected(NEITHER_FORM);
    return *note;
}

} // namespace

std::optional<NoteText> read_note_line(std::string_view line) {
    try {
        const Tunings::Tone tone = Tunings::toneFromString(line, -1);
        // Non-ratio tones keep numerator and denominator at 0.
        NoteText note{std::string(line), tone.cents, 0, 0};
        if (tone.kind == Tunings::Tone::Ratio) {
            note.numerator = tone.numerator;
            note.denominator = tone.denominator;
        }
        return note;
    } catch (const Tunings::TuningError&) {
        return std::nullopt;
    }
}

std::expected<NoteText, std::string> parse_typed_note(std::string_view typed, std::string_view unit) {
    std::string_view text = trim_blanks(typed);
    const std::string_view bare_unit = trim_blanks(unit);
    // The unit is stripped only as a trailing suffix: "386.3 cents" with unit "cents" gives
    // "386.3". A blank unit strips nothing.
    if (!bare_unit.empty() && text.ends_with(bare_unit))
        text = trim_blanks(text.substr(0, text.size() - bare_unit.size()));
    if (text.empty() || text.size() > 64) return std::unexpected(NEITHER_FORM);
    const std::size_t separators = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.') +
                                                            std::count(text.begin(), text.end(), ','));
    // "386.3" takes the cents path. "3.5/2" has a slash, and "1.2.3" has two separators, so both
    // fail below. Text without separators, such as "700", takes the ratio path.
    if (separators == 1 && text.find('/') == std::string_view::npos) return typed_cents(text);
    if (separators > 0) return std::unexpected(NEITHER_FORM);
    return typed_ratio(text);
}

std::string cents_label(double cents) {
    // Fixed notation needs at most 309 integer digits plus sign and ".0", so 400 chars fit any
    // finite double. On error the label is empty.
    std::array<char, 400> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), cents, std::chars_format::fixed, 1);
    if (error != std::errc{}) return {};
    std::string text(buffer.data(), end);
    // Small negatives such as -0.04 round to "-0.0" and are shown as "0.0".
    if (text == "-0.0") text = "0.0";
    return text;
}

std::string note_label(const NoteText& note) {
    if (!note.is_ratio()) return cents_label(note.cents);
    return std::to_string(note.numerator) + "/" + std::to_string(note.denominator);
}

std::vector<std::string> scale_note_labels(std::string_view scl_text) {
    std::vector<std::string> labels;
    try {
        const Tunings::Scale scale = Tunings::readSCLText(scl_text);
        labels.reserve(scale.tones.size());
        for (const Tunings::Tone& tone : scale.tones) {
            labels.push_back(tone.kind == Tunings::Tone::Ratio
                                 ? std::to_string(tone.numerator) + "/" + std::to_string(tone.denominator)
                                 : cents_label(tone.cents));
        }
    } catch (const Tunings::TuningError&) {
        // A scale that fails to read yields no labels rather than a partial list.
        labels.clear();
    }
    return labels;
}

// A ratio within one part in 10^9 of a whole number from 2 up is named as an equal division:
// period 1200 cents with count 12 gives "12 EDO". Otherwise denominators 2 to 64 are tried, so a
// 3:2 period gives "n steps", a separator, then "3:2 period". The fallback is the cents label
// without a trailing ".0", such as "1000-cent period".
std::string equal_division_name(std::size_t count, double period_cents) {
    const std::string steps = std::to_string(count);
    const double ratio = std::exp2(period_cents / 1200.0);
    const auto near = [](double value, double target) {
        return std::abs(value - target) <= 1e-9 * std::abs(target);
    };
    const double whole = std::round(ratio);
    if (whole >= 2.0 && near(ratio, whole)) {
        if (whole == 2.0) return steps + " EDO";
        return steps + " ED" + std::to_string(static_cast<long long>(whole));
    }
    for (int denominator = 2; denominator <= 64; ++denominator) {
        const double numerator = std::round(ratio * denominator);
        if (numerator > 0.0 && near(ratio * denominator, numerator)) {
            return steps + " steps \xC2\xB7 " + std::to_string(static_cast<long long>(numerator)) + ":" +
                   std::to_string(denominator) + " period";
        }
    }
    std::string cents = cents_label(period_cents);
    if (cents.ends_with(".0")) cents.resize(cents.size() - 2);
    return steps + " steps \xC2\xB7 " + cents + "-cent period";
}

} // namespace harmel_core
