// Scala scale reader (.scl): comments anywhere, description, note count, then the tones.

#include "text_scan.hpp"
#include "velto_tuning/tunings.hpp"

namespace Tunings {

namespace {

// Header is the description line and Count the note-count line; Trailing ignores everything after
// the last tone.
enum class SclState { Header, Count, Tones, Trailing };

// Returns an empty view when the text holds only blanks and tabs.
std::string_view trim_blanks_and_tabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

Scale readSCLText(std::string_view text) {
    Scale scale;
    SclState state = SclState::Header;
    std::int64_t line_count = 0;
    bool comment_seen = false;
    scale.raw_text.reserve(text.size() + 16);

    detail::for_each_line(text, [&](std::string_view line) {
        scale.raw_text += line;
        scale.raw_text += '\n';
        ++line_count;

        // Only a "!" in the first column marks a comment. The first comment, trimmed, becomes the
        // name, and every comment is kept.
        if (!line.empty() && line[0] == '!') {
            if (!comment_seen) {
                scale.name = std::string(trim_blanks_and_tabs(line.substr(1)));
                comment_seen = true;
            }
            scale.comments.emplace_back(line);
            return;
        }
        switch (state) {
        case SclState::Header:
            // The first non-comment line is the description, even when blank.
            scale.description = std::string(line);
            state = SclState::Count;
            break;
        case SclState::Count:
            scale.count = detail::scan_int32(line);
            // Only the lower bound is checked here; the bridge caps the count at 4096.
            if (scale.count < 1) throw TuningError("Invalid SCL note count.");
            state = SclState::Tones;
            break;
        case SclState::Tones:
            // A blank line among the tones is stored as an empty comment and does not count as a
            // tone.
            if (line.empty()) {
                scale.comments.emplace_back();
                break;
            }
            scale.tones.push_back(toneFromString(line, static_cast<std::int32_t>(line_count)));
            if (scale.tones.size() == static_cast<std::size_t>(scale.count)) state = SclState::Trailing;
            break;
        case SclState::Trailing:
            break;
        }
    });

    // Reaching Trailing means exactly count tones were read, so tones[count-1] exists for callers.
    switch (state) {
    case SclState::Header:
    case SclState::Count:
        throw TuningError("Incomplete SCL content. Only able to read " + std::to_string(line_count) +
                          " lines of data. Found content up to " +
                          (state == SclState::Header ? "reading header." : "reading scale count."));
    case SclState::Tones:
        throw TuningError("Read fewer notes than count in file. Count = " + std::to_string(scale.count) +
                          " notes. Array size = " + std::to_string(scale.tones.size()));
    case SclState::Trailing:
        break;
    }
    return scale;
}

// Reads the stream to the end and parses the text.
Scale readSCLStream(std::istream& input) {
    return readSCLText(detail::read_all(input));
}

} // namespace Tunings
