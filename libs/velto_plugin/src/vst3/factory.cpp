// The VST3 plug-in factory with its three interface versions.
#include "velto_plugin/vst3/factory.hpp"

#include "com.hpp"
#include "component.hpp"

#include <cstring>

namespace velto_plugin::vst3 {

// The factory has a single interface, so the object itself begins with the vtable pointer.
static Factory* factory_of(void* p) { return static_cast<Factory*>(p); }

namespace {

// [any]
v3_result query_interface(void* p, const v3_tuid iid, void** obj) {
    // Without a place to write the result there is nothing to return, so the call is refused
    // outright.
    if (!obj) return V3_INVALID_ARG;
    // A null interface id names no interface; reading it would crash the host's process.
    if (!iid) {
        *obj = nullptr;
        return V3_INVALID_ARG;
    }
    // All four factory versions share one vtable, so each of these ids is answered with the same
    // pointer.
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_factory_iid) ||
        v3_tuid_match(iid, v3_plugin_factory_2_iid) || v3_tuid_match(iid, v3_plugin_factory_3_iid)) {
        // The caller gets its own reference, to be released through unref.
        factory_of(p)->refcount_.fetch_add(1);
        *obj = p;
        return V3_OK;
    }
    *obj = nullptr;
    return V3_NO_INTERFACE;
}
// [any]
uint32_t ref(void* p) { return factory_of(p)->refcount_.fetch_add(1) + 1; }
// [any]
uint32_t unref(void* p) {
    Factory* f = factory_of(p);
    // fetch_sub returns the count before the decrement, so `left` is the count afterwards; the
    // last release deletes the factory.
    const uint32_t left = f->refcount_.fetch_sub(1) - 1;
    if (left == 0) delete f;
    return left;
}

// [main]
v3_result get_factory_info(void* p, v3_factory_info* info) {
    if (!info) return V3_INVALID_ARG;
    Factory* f = factory_of(p);
    // Cleared first, so every field not copied below stays zero.
    std::memset(info, 0, sizeof *info);
    copy_text(info->vendor, sizeof info->vendor, f->vendor);
    copy_text(info->url, sizeof info->url, f->url);
    copy_text(info->email, sizeof info->email, f->email);
    info->flags = 0x10; // Unicode
    return V3_OK;
}
// [main]
int32_t num_classes(void*) { return 1; }

// Shared by the three class-info versions. The cardinality is the largest int32, which VST3 reads
// as any number of instances.
void fill_common(Factory* f, v3_tuid class_id, int32_t& cardinality, char* category, std::size_t category_size) {
    std::memcpy(class_id, f->class_id, sizeof(v3_tuid));
    cardinality = 0x7FFFFFFF;
    copy_text(category, category_size, f->description.vst3_category);
}

// [main]
v3_result get_class_info(void* p, int32_t index, v3_class_info* info) {
    // Only index 0 exists, matching the single class that num_classes reports.
    if (index != 0 || !info) return V3_INVALID_ARG;
    Factory* f = factory_of(p);
    std::memset(info, 0, sizeof *info);
    fill_common(f, info->class_id, info->cardinality, info->category, sizeof info->category);
    copy_text(info->name, sizeof info->name, f->name);
    return V3_OK;
}
// [main]
v3_result get_class_info_2(void* p, int32_t index, v3_class_info_2* info) {
    if (index != 0 || !info) return V3_INVALID_ARG;
    Factory* f = factory_of(p);
    std::memset(info, 0, sizeof *info);
    fill_common(f, info->class_id, info->cardinality, info->category, sizeof info->category);
    copy_text(info->name, sizeof info->name, f->name);
    info->class_flags = V3_SIMPLE_MODE;
    copy_text(info->sub_categories, sizeof info->sub_categories, f->sub_categories);
    copy_text(info->vendor, sizeof info->vendor, f->vendor);
    copy_text(info->version, sizeof info->version, f->version);
    // The SDK version is a fixed text, not taken from the description.
    copy_text(info->sdk_version, sizeof info->sdk_version, "VST 3.6.14");
    return V3_OK;
}
// [main]
v3_result get_class_info_utf16(void* p, int32_t index, v3_class_info_3* info) {
    if (index != 0 || !info) return V3_INVALID_ARG;
    Factory* f = factory_of(p);
    std::memset(info, 0, sizeof *info);
    fill_common(f, info->class_id, info->cardinality, info->category, sizeof info->category);
    // This version writes name, vendor, version and SDK version as UTF-16, in 64 units, while
    // category and subcategories stay 8-bit.
    to_utf16(f->name, info->name, 64);
    info->class_flags = V3_SIMPLE_MODE;
    copy_text(info->sub_categories, sizeof info->sub_categories, f->sub_categories);
    to_utf16(f->vendor, info->vendor, 64);
    to_utf16(f->version, info->version, 64);
    to_utf16("VST 3.6.14", info->sdk_version, 64);
    return V3_OK;
}
// [main]
v3_result create_instance(void* p, const v3_tuid class_id, const v3_tuid iid, void** instance) {
    Factory* f = factory_of(p);
    // The class id is compared byte by byte over all 16 bytes; which interface comes back is left
    // to Component::create, which gets the iid.
    if (!class_id || !instance || std::memcmp(class_id, f->class_id, sizeof(v3_tuid)) != 0) return V3_INVALID_ARG;
    return Component::create(f->description, iid, instance);
}
// [main] The host context is not needed.
v3_result set_host_context(void*, v3_funknown**) { return V3_OK; }

// The groups must follow the layout of the factory struct: the unknown methods first, then
// versions 1, 2 and 3, each extending the one before.
const v3_plugin_factory_cpp vtable{
    {query_interface, ref, unref},
    {get_factory_info, num_classes, get_class_info, create_instance},
    {get_class_info_2},
    {get_class_info_utf16, set_host_context},
};

} // namespace

// The strings are copied into the factory, so the class-info calls never read the description's
// storage.
Factory::Factory(const framework::Description& d)
    : vtable_(&vtable), description(d), name(d.name), vendor(d.vendor), version(d.version), url(d.url), email(d.email) {
    std::memcpy(class_id, d.vst3_class_id.data(), sizeof(v3_tuid));
    // Subcategories are joined with '|': {"Instrument", "Synth"} becomes "Instrument|Synth", and
    // an empty list leaves the text empty.
    for (std::size_t i = 0; i < d.vst3_subcategories.size(); ++i) {
        if (i) sub_categories += '|';
        sub_categories += d.vst3_subcategories[i];
    }
}

// The raw pointer goes to the caller, and the factory deletes itself in unref when its count
// reaches zero.
void* Factory::create(const framework::Description& description) { return new Factory(description); }

} // namespace velto_plugin::vst3
