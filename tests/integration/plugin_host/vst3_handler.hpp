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

struct ComponentHandler {
    struct Vtable : v3_funknown { v3_component_handler handler; };
    const Vtable* vtable;
    std::vector<std::string> calls;
    static ComponentHandler* self(void* p) { return static_cast<ComponentHandler*>(p); }
    ComponentHandler() {
        static const Vtable v{{HostObject<Vtable>::query, HostObject<Vtable>::ref, HostObject<Vtable>::unref},
                              {[](void* p, v3_param_id id) -> v3_result { self(p)->calls.push_back("begin " + std::to_string(id)); return V3_OK; },
                               [](void* p, v3_param_id id, double value) -> v3_result {
                                   self(p)->calls.push_back("perform " + std::to_string(id) + " " + std::to_string(value));
                                   return V3_OK;
                               },
                               [](void* p, v3_param_id id) -> v3_result { self(p)->calls.push_back("end " + std::to_string(id)); return V3_OK; },
                               [](void* p, int32_t flags) -> v3_result { self(p)->calls.push_back("restart " + std::to_string(flags)); return V3_OK; }}};
        vtable = &v;
    }
    v3_component_handler** get() { return reinterpret_cast<v3_component_handler**>(this); }
};

} // namespace test_host
