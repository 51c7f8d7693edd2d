/*
 * Turns frequencies into MIDI Tuning Standard note tunings (a semitone byte plus a 14-bit fraction
 * split over two 7-bit bytes) and back. It writes bulk-dump or single-note-change SysEx messages
 * into a fixed Messages buffer, and decodes received ones. The usual path is encode_table, then
 * either bulk_dump or note_changes; note_changes sends either the notes that differ between two
 * encoded tables or all of them. The output packs messages back to back, with ends holding each
 * message's end offset. apply decodes a received message first and writes to the receiver table
 * only if decoding succeeds, skipping entries marked 7F 7F 7F.
 */
#include "harmel_core/midi_tuning.hpp"

#include <algorithm>
#include <cmath>

namespace harmel_core::midi_tuning {

namespace {

// SysEx framing bytes and the Universal SysEx sub-IDs of the tuning messages.
constexpr std::uint8_t SYSEX_START = 0xF0;
constexpr std::uint8_t SYSEX_END = 0xF7;
constexpr std::uint8_t NON_REAL_TIME = 0x7E;
constexpr std::uint8_t REAL_TIME = 0x7F;
constexpr std::uint8_t TUNING = 0x08;
constexpr std::uint8_t BULK_DUMP_REPLY = 0x01;
constexpr std::uint8_t SINGLE_NOTE_CHANGE = 0x02;
// 7F 7F 7F is "no change"; the highest real frequency is one step below it.
constexpr std::uint32_t TOP_STEP = 127 * 16384 + 16382;
// Bulk layout: six header bytes (F0, 7E, device, 08, 01, program), the name, three bytes per note,
// the checksum, then F7.
constexpr std::size_t BULK_TABLE_OFFSET = 6 + NAME_SIZE;
constexpr std::size_t BULK_CHECKSUM_OFFSET = BULK_TABLE_OFFSET + 3 * NOTE_COUNT;

// XOR of the bytes, cut to 7 bits so it stays a valid data byte. Callers pass everything from the
// byte after F0 up to the checksum.
std::uint8_t checksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum ^= b;
    return sum & 0x7F;
}

// Single-note changes for the listed keys, split into messages of at most 127 notes.
std::size_t write_changes(const EncodedTable& to, const std::array<std::uint8_t, NOTE_COUNT>& keys,
                          std::size_t n, Address address, Messages& out) noexcept {
    // Messages are packed back to back. With n = 128 and 127 notes per message, two messages of
    // 127 and 1 notes are written. With n = 0 none are written and count stays 0.
    out.count = 0;
    std::size_t at = 0;
    for (std::size_t first = 0; first < n; first += MAX_NOTES_PER_CHANGE) {
        const std::size_t count = std::min(MAX_NOTES_PER_CHANGE, n - first);
        std::uint8_t* p = out.bytes.data() + at;
        *p++ = SYSEX_START;
        *p++ = REAL_TIME;
        *p++ = address.device & 0x7F;
        *p++ = TUNING;
        *p++ = SINGLE_NOTE_CHANGE;
        *p++ = address.program & 0x7F;
        *p++ = static_cast<std::uint8_t>(count);
        for (std::size_t i = first; i < first + count; ++i) {
            const NoteTuning& t = to[keys[i]];
            *p++ = keys[i];
            *p++ = t.semitone;
            *p++ = t.msb;
            *p++ = t.lsb;
        }
        *p++ = SYSEX_END;
        // note_change_size(count) must match the bytes just written: 7 header bytes, 4 per note
        // and F7.
        at += note_change_size(count);
        out.ends[out.count++] = static_cast<std::uint16_t>(at);
    }
    // The number of notes written, summed over all messages.
    return n;
}

std::expected<Address, std::string> check_header(std::span<const std::uint8_t> m, std::uint8_t realtime,
                                                 std::uint8_t sub_id, std::size_t min_size) {
    // The size check comes first, so front(), back() and the indexes 1 to 5 below are in range.
    if (m.size() < min_size || m.front() != SYSEX_START || m.back() != SYSEX_END)
        return std::unexpected(std::string("Not a complete SysEx message"));
    if (m[1] != realtime || m[3] != TUNING || m[4] != sub_id)
        return std::unexpected(std::string("Not a MIDI tuning message of this kind"));
    // Only the bytes between F0 and F7 must be 7-bit data bytes.
    for (std::size_t i = 1; i + 1 < m.size(); ++i)
        if (m[i] > 0x7F) return std::unexpected(std::string("Data byte above 7F"));
    return Address{m[2], m[5]};
}

} // namespace

NoteTuning encode_frequency(double hz) noexcept {
    // Fractional MIDI note number, where 69 is A at 440 Hz; 440 Hz gives exactly 69.0.
    const double semitones = 69.0 + 12.0 * std::log2(hz / 440.0);
    // Catches notes below 0, a zero frequency (log2 gives minus infinity), negative frequencies
    // and NaN (both give NaN), and returns a default NoteTuning.
    if (!(semitones >= 0.0)) return {};
    const double steps = std::round(semitones * STEPS_PER_SEMITONE);
    // Clamping to TOP_STEP keeps an encoded frequency from ever turning into the "no change"
    // marker.
    const auto step = steps >= TOP_STEP ? TOP_STEP : static_cast<std::uint32_t>(steps);
    return {static_cast<std::uint8_t>(step >> 14), static_cast<std::uint8_t>((step >> 7) & 0x7F),
            static_cast<std::uint8_t>(step & 0x7F)};
}

double decode_frequency(NoteTuning t) noexcept {
    const double semitones = t.semitone + static_cast<double>(fraction(t)) / STEPS_PER_SEMITONE;
    return 440.0 * std::exp2((semitones - 69.0) / 12.0);
}

void encode_table(const Frequencies& hz, EncodedTable& out) noexcept {
    for (std::size_t i = 0; i < NOTE_COUNT; ++i)
        out[i] = encode_frequency(hz[i]);
}

void bulk_dump(const EncodedTable& table, std::string_view name, Address address, Messages& out) noexcept {
    std::uint8_t* p = out.bytes.data();
    p[0] = SYSEX_START;
    p[1] = NON_REAL_TIME;
    p[2] = address.device & 0x7F;
    p[3] = TUNING;
    p[4] = BULK_DUMP_REPLY;
    p[5] = address.program & 0x7F;
    // The name is padded with blanks to NAME_SIZE, and any byte outside printable ASCII becomes
    // '?', so every byte stays below 80.
    for (std::size_t i = 0; i < NAME_SIZE; ++i) {
        const auto c = i < name.size() ? static_cast<unsigned char>(name[i]) : ' ';
        p[6 + i] = static_cast<std::uint8_t>(c >= 0x20 && c < 0x7F ? c : '?');
    }
    for (std::size_t i = 0; i < NOTE_COUNT; ++i) {
        p[BULK_TABLE_OFFSET + 3 * i] = table[i].semitone;
        p[BULK_TABLE_OFFSET + 3 * i + 1] = table[i].msb;
        p[BULK_TABLE_OFFSET + 3 * i + 2] = table[i].lsb;
    }
    p[BULK_CHECKSUM_OFFSET] = checksum({p + 1, BULK_CHECKSUM_OFFSET - 1});
    p[BULK_CHECKSUM_OFFSET + 1] = SYSEX_END;
    out.count = 1;
    out.ends[0] = static_cast<std::uint16_t>(BULK_DUMP_SIZE);
}

// Convenience form: encodes the frequencies and copies the single bulk message out of a Messages
// buffer.
std::array<std::uint8_t, BULK_DUMP_SIZE> bulk_dump(const Frequencies& hz, std::string_view name,
                                                   Address address) {
    EncodedTable table;
    encode_table(hz, table);
    Messages messages;
    bulk_dump(table, name, address, messages);
    std::array<std::uint8_t, BULK_DUMP_SIZE> bytes{};
    std::copy_n(messages.bytes.begin(), BULK_DUMP_SIZE, bytes.begin());
    return bytes;
}

std::size_t note_changes(const EncodedTable& from, const EncodedTable& to, Address address,
                         Messages& out) noexcept {
    std::array<std::uint8_t, NOTE_COUNT> keys;
    std::size_t n = 0;
    // Keys come out in ascending order. If the tables are equal, n is 0 and no message is written.
    for (std::size_t i = 0; i < NOTE_COUNT; ++i)
        if (from[i] != to[i]) keys[n++] = static_cast<std::uint8_t>(i);
    return write_changes(to, keys, n, address, out);
}

// Sends every note, so the receiver's whole table is rewritten in two messages.
std::size_t note_changes(const EncodedTable& to, Address address, Messages& out) noexcept {
    std::array<std::uint8_t, NOTE_COUNT> keys;
    for (std::size_t i = 0; i < NOTE_COUNT; ++i)
        keys[i] = static_cast<std::uint8_t>(i);
    return write_changes(to, keys, NOTE_COUNT, address, out);
}

std::expected<DecodedDump, std::string> decode_bulk_dump(std::span<const std::uint8_t> m) {
    // A minimum size of 7 is enough for the header check; the exact size is tested next.
    auto address = check_header(m, NON_REAL_TIME, BULK_DUMP_REPLY, 7);
    if (!address) return std::unexpected(address.error());
    if (m.size() != BULK_DUMP_SIZE) return std::unexpected(std::string("A bulk tuning dump has 408 bytes"));
    if (m[BULK_CHECKSUM_OFFSET] != checksum(m.subspan(1, BULK_CHECKSUM_OFFSET - 1)))
        return std::unexpected(std::string("Checksum mismatch"));
    DecodedDump dump;
    dump.address = *address;
    // The name is taken as its raw padded bytes, without trimming.
    dump.name.assign(reinterpret_cast<const char*>(m.data() + 6), NAME_SIZE);
    for (std::size_t i = 0; i < NOTE_COUNT; ++i) {
        const std::size_t at = BULK_TABLE_OFFSET + 3 * i;
        dump.table[i] = {m[at], m[at + 1], m[at + 2]};
    }
    return dump;
}

std::expected<DecodedChanges, std::string> decode_note_changes(std::span<const std::uint8_t> m) {
    auto address = check_header(m, REAL_TIME, SINGLE_NOTE_CHANGE, 8);
    if (!address) return std::unexpected(address.error());
    // count is 7-bit after the header check, so at most 127.
    const std::size_t count = m[6];
    if (count == 0) return std::unexpected(std::string("A note change carries 1 to 127 notes"));
    if (m.size() != note_change_size(count))
        return std::unexpected(std::string("Note count and length disagree"));
    DecodedChanges decoded;
    decoded.address = *address;
    decoded.changes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 7 + 4 * i;
        decoded.changes.push_back({m[at], {m[at + 1], m[at + 2], m[at + 3]}});
    }
    return decoded;
}

// Dispatches on the second byte: 7E means a bulk dump, anything else is decoded as a note change,
// which rejects it unless that byte is 7F. Decoding finishes before any write, so a bad message
// leaves receiver unchanged.
std::expected<void, std::string> apply(std::span<const std::uint8_t> message, EncodedTable& receiver) {
    constexpr NoteTuning NO_CHANGE{0x7F, 0x7F, 0x7F};
    if (message.size() > 1 && message[1] == NON_REAL_TIME) {
        auto dump = decode_bulk_dump(message);
        if (!dump) return std::unexpected(dump.error());
        for (std::size_t i = 0; i < NOTE_COUNT; ++i)
            if (dump->table[i] != NO_CHANGE) receiver[i] = dump->table[i];
        return {};
    }
    auto changes = decode_note_changes(message);
    if (!changes) return std::unexpected(changes.error());
    for (const NoteChange& change : changes->changes)
        if (change.tuning != NO_CHANGE) receiver[change.key] = change.tuning;
    return {};
}

} // namespace harmel_core::midi_tuning
