#pragma once
// VST3 hands texts around as NUL-terminated UTF-16 in fixed int16 fields. Reading one needs no part of
// the wrapper, so the plug-in and tools that inspect plug-ins share this header-only reader.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velto_plugin::abi {

// UTF-8 of a UTF-16 field of at most `max_units` units, stopping at its NUL. Surrogate pairs become one
// code point; an unpaired surrogate is kept as its own (three-byte) value.
inline std::string from_utf16(const int16_t* text, std::size_t max_units) {
    std::string out;
    for (std::size_t i = 0; i < max_units && text[i] != 0; ++i) {
        std::uint32_t cp = static_cast<std::uint16_t>(text[i]);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < max_units) {
            const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace velto_plugin::abi
