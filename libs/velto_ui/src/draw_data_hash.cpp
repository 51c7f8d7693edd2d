#include "draw_data_hash.hpp"

#include <cstring>

#include <imgui.h>

namespace velto_ui::detail {

namespace {
// A cheap multiply-xorshift mix over 8-byte words: the buffers are a few hundred kilobytes at most, hashed
// every frame, and only compared with the previous frame's hash.
struct Hasher {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    void word(std::uint64_t w) {
        h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        word(tail ^ (static_cast<std::uint64_t>(size) << 56));
    }
    void f(float v) {
        std::uint32_t u = 0;
        std::memcpy(&u, &v, 4);
        word(u);
    }
};
// Bumped for every command with a user callback, so that such frames always count as changed.
thread_local std::uint64_t callback_frames = 0;
} // namespace

std::uint64_t draw_data_hash(const ImDrawData& data) {
    Hasher hasher;
    hasher.f(data.DisplayPos.x);
    hasher.f(data.DisplayPos.y);
    hasher.f(data.DisplaySize.x);
    hasher.f(data.DisplaySize.y);
    hasher.f(data.FramebufferScale.x);
    hasher.f(data.FramebufferScale.y);
    hasher.word(static_cast<std::uint64_t>(data.CmdListsCount));
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        hasher.bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        hasher.bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            hasher.f(cmd.ClipRect.x);
            hasher.f(cmd.ClipRect.y);
            hasher.f(cmd.ClipRect.z);
            hasher.f(cmd.ClipRect.w);
            hasher.word(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            hasher.word(cmd.VtxOffset);
            hasher.word(cmd.IdxOffset);
            hasher.word(cmd.ElemCount);
            // A user callback draws something the buffers do not describe: never treat it as unchanged.
            if (cmd.UserCallback != nullptr) hasher.word(++callback_frames);
        }
    }
    return hasher.h;
}

} // namespace velto_ui::detail
