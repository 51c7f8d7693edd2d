/*
 * Frames and unframes plugin state as JSON bytes that arrive through a caller-supplied read
 * callback. The CLAP form puts the JSON length in front as eight little-endian bytes, and
 * read_clap_state decodes that length before reading exactly that many bytes in READ_STEP pieces.
 * The VST3 form has no prefix and is read until the stream reports its end. Both refuse documents
 * beyond MAX_STATE_BYTES and turn a negative read result into an error.
 */
#include "velto_plugin/framework/state_chunk.hpp"

#include <algorithm>

namespace velto_plugin::framework {

namespace {

// Size of each read piece: 65536 bytes.
constexpr std::size_t READ_STEP = 1 << 16;

// Reads until `size` bytes arrived or the stream ends; returns how many arrived, or -1 on an error.
std::int64_t read_fully(const StreamRead& read, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t n = read(buffer + done, size - done);
        if (n < 0) return -1;
        // A zero count means the stream ended, so the short total is returned rather than an
        // error; the min below keeps an overlong count from pushing done past size.
        if (n == 0) break;
        done += std::min(static_cast<std::size_t>(n), size - done);
    }
    return static_cast<std::int64_t>(done);
}

} // namespace

std::string frame_clap_state(std::string_view json) {
    std::string bytes(8, '\0');
    const std::uint64_t length = json.size();
    // Little-endian: a 300-byte JSON gives prefix bytes 0x2C, 0x01 and then six zeros.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    bytes.append(json);
    return bytes;
}

std::expected<std::string, std::string> read_clap_state(const StreamRead& read) {
    char prefix[8];
    if (read_fully(read, prefix, sizeof prefix) != 8) return std::unexpected(std::string("state length missing"));
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= static_cast<std::uint64_t>(static_cast<unsigned char>(prefix[i])) << (8 * i);
    // The limit is checked on the announced length, before any byte of the body is stored.
    if (length > MAX_STATE_BYTES) return std::unexpected(std::string("state longer than 256 MiB"));
    // Grow with what actually arrives, so a large announced length costs nothing up front.
    std::string json;
    while (json.size() < length) {
        // A 100000-byte state is read as one step of 65536 bytes, then one of 34464.
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(length - json.size(), READ_STEP));
        const std::size_t start = json.size();
        json.resize(start + step);
        if (read_fully(read, json.data() + start, step) != static_cast<std::int64_t>(step))
            return std::unexpected(std::string("state shorter than announced"));
    }
    return json;
}

std::expected<std::string, std::string> read_vst3_state(const StreamRead& read) {
    std::string json;
    // A fixed stack buffer of READ_STEP bytes is refilled on each pass and appended to json.
    char buffer[READ_STEP];
    for (;;) {
        const std::int64_t n = read(buffer, sizeof buffer);
        if (n < 0) return std::unexpected(std::string("state stream failed"));
        if (n == 0) return json;
        json.append(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer));
        // The check follows each append, so the error fires as soon as the total passes the limit,
        // at most one step beyond it.
        if (json.size() > MAX_STATE_BYTES) return std::unexpected(std::string("state longer than 256 MiB"));
    }
}

} // namespace velto_plugin::framework
