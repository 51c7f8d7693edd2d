/*
 * Host-side VST3 objects that the tests hand to the plug-in as plain structs laid out like COM
 * objects. Each struct begins with a pointer to a static vtable set in its constructor, so `this`
 * cast to `T**` (what get() returns) is the interface pointer, and each callback turns its void*
 * back into the struct through self(). Reference counting does nothing and queries find no
 * interface, so each object lives exactly as long as the test variable holding it and must stay at
 * its address while the plug-in holds the pointer. MemoryStream carries saved state, EventList
 * carries events in and out of process(), and ParamChanges holds ValueQueues of (offset, value)
 * points.
 */
#pragma once
// Minimal VST3 host objects for tests: a memory stream, event lists, parameter changes (and, from
// vst3_handler.hpp, a component handler that records edits).

#include "vst3_handler.hpp"

#include <travesty/audio_processor.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/events.h>
#include <travesty/factory.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace test_host {

struct MemoryStream {
    struct Vtable : v3_funknown { v3_bstream stream; };
    const Vtable* vtable;
    std::string data;
    std::size_t pos = 0;
    // At most this many bytes move per read or write call, so a 12-byte request is served as 5, 5
    // and 2, and a caller gets all the data only by repeating the call on the reported count.
    std::size_t chunk = 5;

    static MemoryStream* self(void* p) { return static_cast<MemoryStream*>(p); }
    MemoryStream() {
        // One table is built for all streams; its entries are read, write, seek (refused) and
        // tell, which reports pos.
        static const Vtable v{{HostObject<Vtable>::query, HostObject<Vtable>::ref, HostObject<Vtable>::unref},
                              {[](void* p, void* buf, int32_t n, int32_t* got) -> v3_result {
                                   auto* s = self(p);
                                   // k never exceeds what is left, so pos stays within data and at
                                   // the end a read returns V3_OK with zero bytes.
                                   const auto k = std::min<std::size_t>({static_cast<std::size_t>(n), s->chunk, s->data.size() - s->pos});
                                   std::memcpy(buf, s->data.data() + s->pos, k);
                                   s->pos += k;
                                   if (got) *got = static_cast<int32_t>(k);
                                   return V3_OK;
                               },
                               [](void* p, void* buf, int32_t n, int32_t* put) -> v3_result {
                                   auto* s = self(p);
                                   // A write appends at the end whatever pos is, capped at chunk
                                   // bytes.
                                   const auto k = std::min<std::size_t>(static_cast<std::size_t>(n), s->chunk);
                                   s->data.append(static_cast<const char*>(buf), k);
                                   if (put) *put = static_cast<int32_t>(k);
                                   return V3_OK;
                               },
                               [](void*, int64_t, int32_t, int64_t*) -> v3_result { return V3_NOT_IMPLEMENTED; },
                               [](void* p, int64_t* at) -> v3_result { *at = static_cast<int64_t>(self(p)->pos); return V3_OK; }}};
        vtable = &v;
    }
    v3_bstream** get() { return reinterpret_cast<v3_bstream**>(this); }
};

struct EventList {
    const v3_event_list_cpp* vtable;
    std::vector<v3_event> events;
    // The bytes of each data event, copied when added: they live only until process() returns.
    std::vector<std::vector<uint8_t>> data;
    static EventList* self(void* p) { return static_cast<EventList*>(p); }
    EventList() {
        static const v3_event_list_cpp v{{HostObject<v3_event_list_cpp>::query, HostObject<v3_event_list_cpp>::ref, HostObject<v3_event_list_cpp>::unref},
                                         {[](void* p) -> uint32_t { return static_cast<uint32_t>(self(p)->events.size()); },
                                          [](void* p, int32_t i, v3_event* e) -> v3_result {
                                              // A negative index or one past the last event is
                                              // refused.
                                              if (i < 0 || static_cast<std::size_t>(i) >= self(p)->events.size()) return V3_INVALID_ARG;
                                              *e = self(p)->events[static_cast<std::size_t>(i)];
                                              return V3_OK;
                                          },
                                          [](void* p, v3_event* e) -> v3_result {
                                              // Output events collect in events in the order the
                                              // plug-in adds them, which the tests compare
                                              // directly.
                                              self(p)->events.push_back(*e);
                                              if (e->type == V3_EVENT_DATA)
                                                  self(p)->data.emplace_back(e->data.bytes, e->data.bytes + e->data.size);
                                              return V3_OK;
                                          }}};
        vtable = &v;
    }
    v3_event_list** get() { return reinterpret_cast<v3_event_list**>(this); }
};

// A read-only queue: the plug-in can read its points but not add to them.
struct ValueQueue {
    const v3_param_value_queue_cpp* vtable;
    v3_param_id id;
    std::vector<std::pair<int32_t, double>> points;
    static ValueQueue* self(void* p) { return static_cast<ValueQueue*>(p); }
    ValueQueue(v3_param_id param, std::vector<std::pair<int32_t, double>> pts) : id(param), points(std::move(pts)) {
        static const v3_param_value_queue_cpp v{
            {HostObject<v3_param_value_queue_cpp>::query, HostObject<v3_param_value_queue_cpp>::ref, HostObject<v3_param_value_queue_cpp>::unref},
            {[](void* p) -> v3_param_id { return self(p)->id; },
             [](void* p) -> int32_t { return static_cast<int32_t>(self(p)->points.size()); },
             [](void* p, int32_t i, int32_t* offset, double* value) -> v3_result {
                 // at() throws std::out_of_range for an index outside the points instead of
                 // returning an error code.
                 const auto& pt = self(p)->points.at(static_cast<std::size_t>(i));
                 *offset = pt.first;
                 *value = pt.second;
                 return V3_OK;
             },
             [](void*, int32_t, double, int32_t*) -> v3_result { return V3_NOT_IMPLEMENTED; }}};
        vtable = &v;
    }
};

struct ParamChanges {
    const v3_param_changes_cpp* vtable;
    std::vector<ValueQueue> queues;
    static ParamChanges* self(void* p) { return static_cast<ParamChanges*>(p); }
    ParamChanges() {
        static const v3_param_changes_cpp v{
            {HostObject<v3_param_changes_cpp>::query, HostObject<v3_param_changes_cpp>::ref, HostObject<v3_param_changes_cpp>::unref},
            {[](void* p) -> int32_t { return static_cast<int32_t>(self(p)->queues.size()); },
             [](void* p, int32_t i) -> v3_param_value_queue** {
                 // The queue's own address serves as its interface pointer because its vtable
                 // pointer comes first; it points into the vector, so every queue must be added
                 // before the block, as a later emplace_back may reallocate.
                 return reinterpret_cast<v3_param_value_queue**>(&self(p)->queues.at(static_cast<std::size_t>(i)));
             },
             [](void*, v3_param_id*, int32_t*) -> v3_param_value_queue** { return nullptr; }}};
        vtable = &v;
    }
    v3_param_changes** get() { return reinterpret_cast<v3_param_changes**>(this); }
};

// Narrows each UTF-16 unit to one char up to the zero terminator, which keeps ASCII text intact.
inline std::string utf8(const int16_t* s) {
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s); // the tested texts are ASCII
    return out;
}

} // namespace test_host
