// Tone parsing and the default keyboard mapping.

#include "text_scan.hpp"
#include "velto_tuning/tunings.hpp"

#include <cmath>
#include <locale>
#include <sstream>

namespace Tunings {

namespace {

// The natural log of 2, so 1200 * ln(ratio) / LN2 is the ratio in cents.
constexpr double LN2 = 0.6931471805599453;

std::string invalid_tone_message(std::string_view value_text, std::int32_t line_number) {
    std::string message = "Invalid tone in SCL file.";
    // A negative line_number leaves the line part out of the message.
    if (line_number >= 0) message += "Line " + std::to_string(line_number) + ".";
    message += " Line is '";
    message += value_text;
    message += "'.";
    return message;
}

} // namespace

Tone toneFromString(std::string_view line, std::int32_t line_number) {
    Tone tone;
    tone.source_text = std::string(line);
    tone.line_number = line_number;

    // Only text before a '!' counts. Any '.' in it makes the tone a cents value; otherwise it is a
    // ratio, and a bare integer n means n/1.
    const std::string_view value_text = line.substr(0, line.find('!'));
    if (!value_text.empty() && value_text.find('.') != std::string_view::npos) {
        tone.kind = Tone::Cents;
        tone.cents = detail::scan_double(value_text);
    } else {
        tone.kind = Tone::Ratio;
        const auto slash = value_text.find('/');
        std::int64_t numerator = 0;
        std::int64_t denominator = 1;
        if (slash == std::string_view::npos) {
            numerator = detail::scan_int64(value_text);
        } else {
            numerator = detail::scan_int64(value_text.substr(0, slash));
            denominator = detail::scan_int64(value_text.substr(slash + 1));
        }
        // A zero part is refused, and so is a part with no digits, since that scans as 0. For
        // example, "3/2" passes and gives 1200 * ln 1.5 / ln 2 ≈ 701.955 cents.
        if (numerator == 0 || denominator == 0)
            throw TuningError(invalid_tone_message(value_text, line_number));
        tone.numerator = numerator;
        tone.denominator = denominator;
        tone.cents =
            1200.0 * std::log(static_cast<double>(numerator) / static_cast<double>(denominator)) / LN2;
    }
    // One plus the tone measured in 1200-cent periods: 701.955 cents gives about 1.585.
    tone.octave_value = tone.cents / 1200.0 + 1.0;
    return tone;
}

KeyboardMapping::KeyboardMapping() {
    // Written as if read from a file; the classic locale keeps "261.626" whatever the process locale is.
    // The text never changes, so it is built once.
    static const std::string default_text = [] {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "! Default KBM file\n"
             << 0 << "\n"
             << 0 << "\n"
             << 127 << "\n"
             << 60 << "\n"
             << 60 << "\n"
             << 261.62556530059874 << "\n"
             << 0 << "\n";
        return text.str();
    }();
    // The constructor body only stores the text, and each mapping gets its own copy of the shared
    // string.
    raw_text = default_text;
}

} // namespace Tunings
