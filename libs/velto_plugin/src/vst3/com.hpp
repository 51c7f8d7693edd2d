#pragma once
// Small helpers for the VST3 COM-style ABI: interface slots that find their owning object, UTF-16
// texts and byte streams.

#include <travesty/base.h>
#include <travesty/bstream.h>

#include "velto_plugin/abi/utf16.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto_plugin::vst3 {

// One interface of an object: the host sees the address of `vtable`; `owner` leads back to the object.
template <class Vtable, class Owner>
struct Slot {
    const Vtable* vtable;
    Owner* owner;
};

template <class Owner>
Owner* owner_of(void* self) {
    return static_cast<Slot<void, Owner>*>(self)->owner;
}

// UTF-8 into a NUL-terminated UTF-16 field of `capacity` units, cut to fit.
void to_utf16(std::string_view text, int16_t* out, std::size_t capacity);
std::u16string to_u16(std::string_view text);
using abi::from_utf16;
// Copies into a fixed char field, cut to fit with a terminating NUL.
void copy_text(char* out, std::size_t capacity, std::string_view text);

// Whole-stream reads and writes: hosts may move fewer bytes than asked, so both loop.
// The whole stream, refused beyond framework::MAX_STATE_BYTES.
bool read_stream(v3_bstream** stream, std::string& out);
bool write_stream(v3_bstream** stream, std::string_view bytes);

} // namespace velto_plugin::vst3
