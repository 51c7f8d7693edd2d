#pragma once
// MIDI Tuning Standard messages for synthesizers that follow SysEx tuning rather than MTS-ESP: the
// 3-byte frequency of one note, the bulk tuning dump of all 128 notes, the real-time single-note
// changes that turn one table into another, their decoders, and the pacing that keeps a stream of them
// within what a 5-pin MIDI cable carries.
//
// Everything here writes into fixed-size buffers and allocates nothing except the decoders' results.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harmel_core::midi_tuning {

inline constexpr std::size_t NOTE_COUNT = 128;
using Frequencies = std::array<double, NOTE_COUNT>;

inline constexpr std::uint8_t ALL_DEVICES = 0x7F;
inline constexpr std::size_t NAME_SIZE = 16;
inline constexpr std::size_t BULK_DUMP_SIZE = 408;
inline constexpr std::size_t MAX_NOTES_PER_CHANGE = 127;
// Bytes of a single-note change message carrying `count` notes.
constexpr std::size_t note_change_size(std::size_t count) {
    return 8 + 4 * count;
}
// The steps of the 14-bit fraction: 100/16384 cent each.
inline constexpr double STEPS_PER_SEMITONE = 16384.0;

// One note's frequency as sent: the equal-tempered note at or below it and the fraction above it.
struct NoteTuning {
    std::uint8_t semitone = 0;
    std::uint8_t msb = 0;
    std::uint8_t lsb = 0;
    bool operator==(const NoteTuning&) const = default;
};
using EncodedTable = std::array<NoteTuning, NOTE_COUNT>;

// Below note 0 gives 00 00 00 (also zero, negative and NaN); the top is one step below 7F 7F 7F,
// which means "no change".
NoteTuning encode_frequency(double hz) noexcept;
double decode_frequency(NoteTuning tuning) noexcept;
// The fraction as one 14-bit number.
constexpr std::uint32_t fraction(NoteTuning t) {
    return (std::uint32_t{t.msb} << 7) | t.lsb;
}
void encode_table(const Frequencies& hz, EncodedTable& out) noexcept;

// Up to two complete SysEx messages, back to back: a bulk dump, or 128 note changes split 127 + 1.
struct Messages {
    static constexpr std::size_t MAX_MESSAGES = 2;
    static constexpr std::size_t CAPACITY = note_change_size(MAX_NOTES_PER_CHANGE) + note_change_size(1);

    std::array<std::uint8_t, CAPACITY> bytes{};
    std::array<std::uint16_t, MAX_MESSAGES> ends{};
    std::uint8_t count = 0;

    std::size_t size() const noexcept { return count == 0 ? 0 : ends[count - 1]; }
    std::span<const std::uint8_t> message(std::size_t index) const noexcept {
        const std::size_t begin = index == 0 ? 0 : ends[index - 1];
        return {bytes.data() + begin, ends[index] - begin};
    }
};

struct Address {
    std::uint8_t device = ALL_DEVICES; // 0 … 127, 127 meaning every device
    std::uint8_t program = 0;          // 0 … 127
};

// F0 7E device 08 01 program, 16 name bytes, 128 × 3 bytes, checksum, F7. The name is cut to 16 bytes,
// padded with spaces, and bytes outside printable ASCII become "?".
void bulk_dump(const EncodedTable& table, std::string_view name, Address address, Messages& out) noexcept;
std::array<std::uint8_t, BULK_DUMP_SIZE> bulk_dump(const Frequencies& hz, std::string_view name,
                                                   Address address);

// Real-time changes for the notes of `to` that differ from `from`, in note order, at most 127 per
// message; none when nothing differs. Returns the number of notes sent.
std::size_t note_changes(const EncodedTable& from, const EncodedTable& to, Address address,
                         Messages& out) noexcept;
// Every note of `to`, for a receiver whose table is unknown.
std::size_t note_changes(const EncodedTable& to, Address address, Messages& out) noexcept;

struct DecodedDump {
    Address address;
    std::string name;
    EncodedTable table{};
};
struct NoteChange {
    std::uint8_t key = 0;
    NoteTuning tuning;
};
struct DecodedChanges {
    Address address;
    std::vector<NoteChange> changes;
};

std::expected<DecodedDump, std::string> decode_bulk_dump(std::span<const std::uint8_t> message);
std::expected<DecodedChanges, std::string> decode_note_changes(std::span<const std::uint8_t> message);
// Applies either kind of message to a receiver's table (7F 7F 7F entries leave the note unchanged).
std::expected<void, std::string> apply(std::span<const std::uint8_t> message, EncodedTable& receiver);

// Spaces messages so that the average rate never exceeds BYTES_PER_SECOND: after a message of n bytes
// left at time t, the next may leave at t + n / BYTES_PER_SECOND.
class Pacer {
public:
    static constexpr double BYTES_PER_SECOND = 3000.0;

    bool ready(double now) const noexcept { return now >= next_; }
    void sent(double at, std::size_t bytes) noexcept {
        next_ = at + static_cast<double>(bytes) / BYTES_PER_SECOND;
    }
    double next() const noexcept { return next_; }

private:
    double next_ = 0.0;
};

} // namespace harmel_core::midi_tuning
