#pragma once
// VST3 host objects shared by the test hosts: a single-interface host object and a component handler
// that records the edits it is given, in order.

#include <travesty/edit_controller.h>

#include <string>
#include <vector>

namespace test_host {

// A host object with one interface: the vtable pointer first, then the object's fields.
template <class Vtable>
struct HostObject {
    const Vtable* vtable;
    static v3_result query(void*, const v3_tuid, void** obj) { *obj = nullptr; return V3_NO_INTERFACE; }
    static uint32_t ref(void*) { return 1; }
    static uint32_t unref(void*) { return 1; }
};

// Offers IComponentHandler2 (set_dirty) only when built with `with_handler2`, as some hosts do not.
struct ComponentHandler {
    struct Vtable : v3_funknown { v3_component_handler handler; };
    struct Vtable2 : v3_funknown { v3_component_handler2 handler2; };
    // The second interface: its own vtable pointer, then the way back to the handler.
    struct Second {
        const Vtable2* vtable;
        ComponentHandler* owner;
    };
    const Vtable* vtable;
    Second second{nullptr, this};
    bool with_handler2 = false;
    std::vector<std::string> calls;
    static ComponentHandler* self(void* p) { return static_cast<ComponentHandler*>(p); }
    static v3_result query(void* p, const v3_tuid iid, void** obj) {
        ComponentHandler* h = self(p);
        *obj = nullptr;
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_component_handler_iid)) *obj = h;
        else if (h->with_handler2 && v3_tuid_match(iid, v3_component_handler2_iid)) *obj = &h->second;
        return *obj ? V3_OK : V3_NO_INTERFACE;
    }
    explicit ComponentHandler(bool handler2 = false) : with_handler2(handler2) {
        static const Vtable v{{query, HostObject<Vtable>::ref, HostObject<Vtable>::unref},
                              {[](void* p, v3_param_id id) -> v3_result { self(p)->calls.push_back("begin " + std::to_string(id)); return V3_OK; },
                               [](void* p, v3_param_id id, double value) -> v3_result {
                                   self(p)->calls.push_back("perform " + std::to_string(id) + " " + std::to_string(value));
                                   return V3_OK;
                               },
                               [](void* p, v3_param_id id) -> v3_result { self(p)->calls.push_back("end " + std::to_string(id)); return V3_OK; },
                               [](void* p, int32_t flags) -> v3_result { self(p)->calls.push_back("restart " + std::to_string(flags)); return V3_OK; }}};
        static const Vtable2 v2{
            {[](void* p, const v3_tuid iid, void** obj) { return query(static_cast<Second*>(p)->owner, iid, obj); },
             HostObject<Vtable2>::ref, HostObject<Vtable2>::unref},
            {[](void* p, v3_bool state) -> v3_result {
                 static_cast<Second*>(p)->owner->calls.push_back("dirty " + std::to_string(state));
                 return V3_OK;
             },
             [](void*, const char*) -> v3_result { return V3_NOT_IMPLEMENTED; },
             [](void*) -> v3_result { return V3_NOT_IMPLEMENTED; },
             [](void*) -> v3_result { return V3_NOT_IMPLEMENTED; }}};
        vtable = &v;
        second.vtable = &v2;
    }
    ComponentHandler(const ComponentHandler&) = delete;
    ComponentHandler& operator=(const ComponentHandler&) = delete;
    v3_component_handler** get() { return reinterpret_cast<v3_component_handler**>(this); }
};

} // namespace test_host
