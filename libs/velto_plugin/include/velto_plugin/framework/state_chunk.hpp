#pragma once
// The two transport forms of a state chunk. CLAP: the document's length as an unsigned 64-bit
// little-endian integer, then the document. VST3: the document alone, up to the end of the stream.
// Hosts' streams may move fewer bytes than asked, so readers loop until the stream ends.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace velto_plugin::framework {

// Larger than any valid state (a 72 MiB project escaped once more inside the document); a longer
// chunk is refused before anything is read into memory.
inline constexpr std::uint64_t MAX_STATE_BYTES = 256ull << 20;

// Fills up to `size` bytes of `buffer`; returns how many it gave, 0 at the end, negative on error.
using StreamRead = std::function<std::int64_t(char* buffer, std::uint64_t size)>;

// The CLAP framing of a document.
std::string frame_clap_state(std::string_view json);
// The document of a CLAP chunk; refused when the length is missing, exceeds MAX_STATE_BYTES or the
// stream ends (or fails) before the announced length.
std::expected<std::string, std::string> read_clap_state(const StreamRead& read);
// The document of a VST3 chunk: every byte up to the end of the stream; refused on a stream error or
// beyond MAX_STATE_BYTES.
std::expected<std::string, std::string> read_vst3_state(const StreamRead& read);

} // namespace velto_plugin::framework
