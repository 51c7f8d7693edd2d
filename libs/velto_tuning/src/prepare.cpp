// velto_tuning::prepare: cheap limits on the texts before the bridge reads them, so that a huge file or
// count never reaches the readers.

#include "velto_tuning/prepare.hpp"
#include "velto_tuning/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velto_tuning {

namespace {

// Matches the buffer handed to the bridge; snprintf cuts longer messages to 2047 bytes.
constexpr std::size_t ERROR_BUFFER_SIZE = 2048;

// A signed decimal integer: optional "+" or "-", then digits only; nothing else, no overflow.
template <class Int> std::optional<Int> parse_strict(std::string_view word) {
    // from_chars takes a leading "-" but not "+", so the plus is stripped here and a sign after it
    // is refused. "+12" gives 12; "+-5" and "12a" give nothing, and a value outside Int fails as
    // out of range.
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
        if (!word.empty() && word.front() == '-') return std::nullopt;
    }
    if (word.empty()) return std::nullopt;
    Int value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 10);
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Skips leading Unicode white space and stops at the next white-space code point; bytes that do
// not decode count as one byte of the word.
std::string_view first_word(std::string_view line) {
    line.remove_prefix(utf8::leading_white_space(line));
    std::size_t pos = 0;
    while (pos < line.size()) {
        char32_t cp = 0;
        const std::size_t length = utf8::decode(line, pos, cp);
        if (length != 0 && utf8::is_white_space(cp)) break;
        pos += length == 0 ? 1 : length;
    }
    return line.substr(0, pos);
}

// Checks one text; kbm selects the mapping rules. Returns the error text, if any.
std::optional<std::string> check_text(std::string_view text, bool kbm) {
    if (text.size() > MAX_TEXT_BYTES) return "Tuning file exceeds 1 MiB";

    // Data lines are what is left after dropping comments (and, in a mapping, blank lines). Only the
    // first five matter here, so the scan stops early on long files.
    const std::size_t wanted = kbm ? 5 : 2;
    std::string_view lines[5];
    std::size_t found = 0;
    std::size_t start = 0;
    while (start < text.size() && found < wanted) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A carriage return is dropped only when a newline follows it.
        if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = next;

        const std::size_t lead = utf8::leading_white_space(line);
        // A comment is a line whose first non-white character is "!". Blank scale lines count,
        // since the description may be blank.
        if (lead < line.size() && line[lead] == '!') continue;
        if (kbm && lead == line.size()) continue;
        lines[found++] = line;
    }

    // The reference note must be the whole trimmed line, while the size only needs to be its first
    // word.
    if (kbm && found >= 5) {
        const auto note = parse_strict<std::int32_t>(utf8::trim(lines[4]));
        if (!note) return "Invalid KBM reference note";
        if (*note < -256 || *note > 255) return "KBM reference note must be between -256 and 255";
    }
    const std::size_t size_index = kbm ? 0 : 1;
    // A text too short to reach the line passes here and is reported by the reader.
    if (found > size_index) {
        const auto size = parse_strict<std::int64_t>(first_word(lines[size_index]));
        if (!size) return "Invalid SCL/KBM size";
        if (*size < 0 || *size > static_cast<std::int64_t>(MAX_DEGREES))
            return "SCL/KBM size must be at most 4096";
    }
    return std::nullopt;
}

} // namespace

std::expected<Prepared, std::string> prepare(std::string_view scl_text,
                                             std::optional<std::string_view> kbm_text) {
    const auto fail = [](std::string text) { return std::unexpected(std::move(text)); };
    try {
        if (auto error = check_text(scl_text, false)) return fail(std::move(*error));
        if (kbm_text) {
            if (auto error = check_text(*kbm_text, true)) return fail(std::move(*error));
        }
        // The texts travel to the bridge as C strings, where an embedded NUL would cut them short.
        if (scl_text.find('\0') != std::string_view::npos) return fail("SCL contains a NUL byte");
        if (kbm_text && kbm_text->find('\0') != std::string_view::npos) return fail("KBM contains a NUL byte");

        // Copies give the NUL-terminated strings the bridge needs.
        const std::string scale(scl_text);
        std::optional<std::string> mapping;
        if (kbm_text) mapping.emplace(*kbm_text);

        Prepared prepared;
        // Buffers sized for the bridge's limits, trimmed below to the counts it reports.
        std::vector<double> degrees(MAX_DEGREES, 0.0);
        std::string error(ERROR_BUFFER_SIZE, '\0');
        std::vector<std::int32_t> keys(MAX_DEGREES, 0);
        std::int32_t degree_count = 0;
        std::int32_t key_count = 0;
        const int ok = velto_prepare_tuning(
            scale.c_str(), mapping ? mapping->c_str() : nullptr, prepared.frequencies.data(),
            &prepared.period_ratio, &degree_count, &prepared.reference_note, &prepared.root_note,
            &prepared.reference_frequency, error.data(), error.size(), degrees.data(), prepared.mapped.data(),
            keys.data(), &key_count, &prepared.first_note, &prepared.last_note);
        if (ok != 1) {
            // The message ends at the first NUL, and it can quote file bytes that are not valid
            // UTF-8, hence the lossy decode.
            const auto end = error.find('\0');
            if (end != std::string::npos) error.resize(end);
            return fail(utf8::decode_lossy(error));
        }
        // Clamped so that a bad count cannot resize beyond the buffers.
        const auto count =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(degree_count, 0)), MAX_DEGREES);
        degrees.resize(count);
        prepared.degrees = std::move(degrees);
        prepared.degree_count = count;
        keys.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max(key_count, 0)), MAX_DEGREES));
        prepared.keys = std::move(keys);
        return prepared;
    } catch (const std::exception& error) {
        // Only allocation can fail here (the bridge catches everything else).
        return fail(error.what());
    }
}

} // namespace velto_tuning
