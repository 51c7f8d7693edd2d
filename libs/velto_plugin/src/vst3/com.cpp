/*
 * Converts UTF-8 into the UTF-16 and fixed char fields of the VST3 ABI, and moves whole byte
 * streams through a host v3_bstream. Reading hands a callback to framework::read_vst3_state, which
 * gathers pieces until the callback reports the end of the stream. Writing loops until every byte
 * has been accepted or the host fails.
 */
#include "com.hpp"

#include "velto_plugin/framework/state_chunk.hpp"

#include <algorithm>
#include <cstring>

namespace velto_plugin::vst3 {

std::u16string to_u16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        // A lead byte without enough bytes after it, or a stray continuation byte, becomes U+FFFD
        // and advances one byte.
        if (c < 0x80) cp = c;
        else if ((c >> 5) == 0x6 && i + 1 < s.size()) { cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu); len = 2; }
        else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            len = 4;
        }
        i += len;
        // Code points above 0xFFFF split into a surrogate pair: U+1F600 gives 0xD83D, then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void to_utf16(std::string_view text, int16_t* out, std::size_t capacity) {
    if (capacity == 0) return;
    const std::u16string u = to_u16(text);
    // One unit is kept for the terminator: with capacity 4, "Output" is written as "Out" followed
    // by 0.
    const std::size_t n = std::min(u.size(), capacity - 1);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(u[i]);
    out[n] = 0;
}

void copy_text(char* out, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool read_stream(v3_bstream** stream, std::string& out) {
    auto json = framework::read_vst3_state([stream](char* buffer, std::uint64_t size) -> std::int64_t {
        int32_t got = 0;
        // The host's read count is an int32_t, so each request is capped at 1 << 30 bytes.
        const auto ask = static_cast<int32_t>(std::min<std::uint64_t>(size, 1 << 30));
        const v3_result r = v3_cpp_obj(stream)->read(stream, buffer, ask, &got);
        // Some hosts answer the end of the stream with a failure and nothing read.
        if (got <= 0) return 0;
        // A positive count with a failing result is a real error and stops the read.
        return r == V3_OK ? got : -1;
    });
    if (!json) return false;
    out = std::move(*json);
    return true;
}

bool write_stream(v3_bstream** stream, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto chunk = static_cast<int32_t>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        int32_t written = 0;
        const v3_result r = v3_cpp_obj(stream)->write(stream, const_cast<char*>(bytes.data() + done), chunk, &written);
        // A zero byte count counts as failure, so a host that accepts nothing cannot keep the loop
        // running forever.
        if (r != V3_OK || written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace velto_plugin::vst3
