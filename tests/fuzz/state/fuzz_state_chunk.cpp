// Feeds arbitrary bytes to the state chunk reader as a host's stream would deliver them: first as a
// CLAP chunk (length prefix, then the document), then as a VST3 chunk (the document alone). The first
// input byte sets how many bytes the stream hands over per read, since hosts may give fewer than asked.
// Every document that reads must pass through validation and write back to a text that reads again to
// the same text.

#include "state_validation.hpp"
#include "velto_plugin/framework/state.hpp"
#include "velto_plugin/framework/state_chunk.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace velto_plugin::framework;

StreamRead stream_over(std::string_view bytes, std::size_t step, std::size_t& pos) {
    return [bytes, step, &pos](char* buffer, std::uint64_t size) -> std::int64_t {
        const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(size), step, bytes.size() - pos});
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return static_cast<std::int64_t>(n);
    };
}

void check_document(std::string_view json) {
    const auto document = decode_state(json);
    if (!document) {
        if (document.error().empty()) std::abort();
        return;
    }
    const auto valid = harmel::validate_state_document(*document);
    if (!valid && valid.error().empty()) std::abort();
    const std::string written = encode_state(*document);
    const auto again = decode_state(written);
    if (!again || encode_state(*again) != written) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = data[0] % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::size_t pos = 0;
    const auto clap = read_clap_state(stream_over(bytes, step, pos));
    if (clap) {
        // The document is exactly the announced bytes after the prefix, and nothing more was read.
        if (bytes.size() < 8 || bytes.substr(8, clap->size()) != *clap || pos != 8 + clap->size()) std::abort();
        if (frame_clap_state(*clap) != bytes.substr(0, 8 + clap->size())) std::abort();
        check_document(*clap);
    } else if (bytes.size() >= 8) {
        std::uint64_t announced = 0;
        for (int i = 0; i < 8; ++i) announced |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        if (announced <= bytes.size() - 8) std::abort(); // a complete chunk was refused
    }

    pos = 0;
    const auto vst3 = read_vst3_state(stream_over(bytes, step, pos));
    if (!vst3 || *vst3 != bytes) std::abort();
    check_document(*vst3);
    return 0;
}
