// harmel-cli inspect PLUGIN_FILE: loads a plug-in binary the way a DAW does and prints what a CLAP host
// and a VST3 host see: identity, ports, latency and parameters with their default texts.

#include "command.hpp"
#include "module_info.hpp"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/plugin-factory.h>
#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

#include <dlfcn.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>
#include <string>

#include <nlohmann/json.hpp>

#include "velto_plugin/abi/utf16.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Compact, with non-ASCII text kept as UTF-8 and invalid UTF-8 from a plug-in's strings replaced
// instead of thrown on.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Writes {"ok":false,"error":message} as one line on stdout.
void print_error(const std::string& message) {
    Json out = Json::object();
    out["ok"] = false;
    out["error"] = message;
    std::printf("%s\n", dump(out).c_str());
}

// A fixed char field that may lack its NUL when a plug-in filled it completely.
std::string field(const char* text, std::size_t capacity) { return std::string(text, strnlen(text, capacity)); }

using velto_plugin::abi::from_utf16;

// ---- CLAP ----

// A host that offers no extensions: enough for a plug-in to describe itself.
const clap_host_t* quiet_host() {
    // The host is static, so its pointer stays valid as long as any plug-in keeps it. It reports
    // no extension for any id, and its request_restart, request_process and request_callback do
    // nothing.
    static const clap_host_t host{CLAP_VERSION,
                                  nullptr,
                                  "harmel-cli",
                                  "Velto Audio",
                                  "",
                                  "1",
                                  [](const clap_host_t*, const char*) -> const void* { return nullptr; },
                                  [](const clap_host_t*) {},
                                  [](const clap_host_t*) {},
                                  [](const clap_host_t*) {}};
    return &host;
}

// A missing extension gives an empty array.
Json clap_audio_ports(const clap_plugin_t* plugin, const clap_plugin_audio_ports_t* ext, bool is_input) {
    Json ports = Json::array();
    if (!ext) return ports;
    // Ports are queried by index, and one whose get fails is left out, so the array can be shorter
    // than count.
    for (uint32_t i = 0, n = ext->count(plugin, is_input); i < n; ++i) {
        clap_audio_port_info_t info{};
        if (!ext->get(plugin, i, is_input, &info)) continue;
        Json port = Json::object();
        port["id"] = info.id;
        port["name"] = field(info.name, sizeof info.name);
        port["channels"] = info.channel_count;
        // port_type may be null, which is written as an empty string.
        port["port_type"] = info.port_type ? info.port_type : "";
        port["main"] = (info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0;
        ports.push_back(port);
    }
    return ports;
}

// Turns a dialect bit mask into names in a fixed order and skips unknown bits.
Json dialects(uint32_t mask) {
    Json out = Json::array();
    if (mask & CLAP_NOTE_DIALECT_CLAP) out.push_back("clap");
    if (mask & CLAP_NOTE_DIALECT_MIDI) out.push_back("midi");
    if (mask & CLAP_NOTE_DIALECT_MIDI_MPE) out.push_back("midi_mpe");
    if (mask & CLAP_NOTE_DIALECT_MIDI2) out.push_back("midi2");
    return out;
}

Json clap_note_ports(const clap_plugin_t* plugin, const clap_plugin_note_ports_t* ext, bool is_input) {
    Json ports = Json::array();
    if (!ext) return ports;
    for (uint32_t i = 0, n = ext->count(plugin, is_input); i < n; ++i) {
        clap_note_port_info_t info{};
        if (!ext->get(plugin, i, is_input, &info)) continue;
        Json port = Json::object();
        port["id"] = info.id;
        port["name"] = field(info.name, sizeof info.name);
        port["dialects"] = dialects(info.supported_dialects);
        const Json preferred = dialects(info.preferred_dialect);
        // The preferred dialect is a single value, so it maps to at most one name; no match gives
        // null.
        port["preferred"] = preferred.empty() ? Json() : preferred[0];
        ports.push_back(port);
    }
    return ports;
}

Json clap_params(const clap_plugin_t* plugin, const clap_plugin_params_t* ext) {
    Json params = Json::array();
    if (!ext) return params;
    for (uint32_t i = 0, n = ext->count(plugin); i < n; ++i) {
        clap_param_info_t info{};
        if (!ext->get_info(plugin, i, &info)) continue;
        Json param = Json::object();
        param["id"] = info.id;
        param["name"] = field(info.name, sizeof info.name);
        param["module"] = field(info.module, sizeof info.module);
        param["min"] = info.min_value;
        param["max"] = info.max_value;
        param["default"] = info.default_value;
        // The buffer starts zeroed and field() stops at its end, so a text that fills it without a
        // NUL still stays within bounds.
        char text[256] = {};
        // A failed conversion gives null rather than an empty string.
        param["default_text"] = ext->value_to_text(plugin, info.id, info.default_value, text, sizeof text)
                                    ? Json(field(text, sizeof text))
                                    : Json();
        param["automatable"] = (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0;
        param["stepped"] = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        param["hidden"] = (info.flags & CLAP_PARAM_IS_HIDDEN) != 0;
        params.push_back(param);
    }
    return params;
}

Json clap_plugin(const clap_plugin_factory_t* factory, const clap_plugin_descriptor_t* desc) {
    Json out = Json::object();
    // Descriptor strings may be null and then become JSON null.
    auto text = [](const char* s) { return s ? Json(s) : Json(); };
    out["id"] = text(desc->id);
    out["name"] = text(desc->name);
    out["vendor"] = text(desc->vendor);
    out["version"] = text(desc->version);
    out["url"] = text(desc->url);
    out["description"] = text(desc->description);
    Json features = Json::array();
    // features is a null-terminated list and may itself be null.
    for (const char* const* f = desc->features; f && *f; ++f) features.push_back(*f);
    out["features"] = features;

    // A created plug-in must also init; one that was created but failed init is destroyed before
    // the error is recorded.
    const clap_plugin_t* plugin = factory->create_plugin(factory, quiet_host(), desc->id);
    if (!plugin || !plugin->init(plugin)) {
        if (plugin) plugin->destroy(plugin);
        out["error"] = "the plug-in cannot be created";
        return out;
    }
    auto ext = [plugin](const char* id) { return plugin->get_extension(plugin, id); };
    const auto* audio = static_cast<const clap_plugin_audio_ports_t*>(ext(CLAP_EXT_AUDIO_PORTS));
    const auto* notes = static_cast<const clap_plugin_note_ports_t*>(ext(CLAP_EXT_NOTE_PORTS));
    const auto* params = static_cast<const clap_plugin_params_t*>(ext(CLAP_EXT_PARAMS));
    const auto* latency = static_cast<const clap_plugin_latency_t*>(ext(CLAP_EXT_LATENCY));
    // A null extension pointer gives empty input and output arrays.
    out["audio_ports"] = {{"inputs", clap_audio_ports(plugin, audio, true)}, {"outputs", clap_audio_ports(plugin, audio, false)}};
    out["note_ports"] = {{"inputs", clap_note_ports(plugin, notes, true)}, {"outputs", clap_note_ports(plugin, notes, false)}};
    // Latency is asked of an active plug-in.
    out["latency"] = nullptr;
    // Activated at 48000 Hz with 1 to 4096 frames per block, then deactivated again; latency stays
    // null when the extension is missing or activation fails.
    if (latency && plugin->activate(plugin, 48000.0, 1, 4096)) {
        out["latency"] = latency->get(plugin);
        plugin->deactivate(plugin);
    }
    // Parameters are read after deactivation, and destroy comes last, after every extension call.
    out["params"] = clap_params(plugin, params);
    plugin->destroy(plugin);
    return out;
}

Json inspect_clap(const clap_plugin_entry_t* entry, const std::string& path) {
    Json out = Json::object();
    // The version the entry declares is reported even when it is not compatible.
    out["version"] = std::to_string(entry->clap_version.major) + "." + std::to_string(entry->clap_version.minor) + "." +
                     std::to_string(entry->clap_version.revision);
    // init must succeed before get_factory is called, and deinit pairs only with a successful
    // init.
    if (!clap_version_is_compatible(entry->clap_version) || !entry->init(path.c_str())) {
        out["error"] = "the CLAP entry refused to initialise";
        return out;
    }
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    Json plugins = Json::array();
    if (factory) {
        // A null descriptor is skipped.
        for (uint32_t i = 0, n = factory->get_plugin_count(factory); i < n; ++i)
            if (const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, i))
                plugins.push_back(clap_plugin(factory, desc));
    }
    out["plugins"] = plugins;
    entry->deinit();
    return out;
}

// ---- VST3 ----

std::string hex(const v3_tuid id) {
    // Each of the 16 bytes becomes two uppercase hex digits, high nibble first: byte 0x3A gives
    // "3A", 32 characters in all.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        const auto b = static_cast<unsigned char>(id[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Json vst3_buses(v3_component** component, int32_t media, int32_t direction) {
    Json buses = Json::array();
    // Buses whose info cannot be read are skipped.
    for (int32_t i = 0, n = v3_cpp_obj(component)->get_bus_count(component, media, direction); i < n; ++i) {
        v3_bus_info info{};
        if (v3_cpp_obj(component)->get_bus_info(component, media, direction, i, &info) != V3_OK) continue;
        Json bus = Json::object();
        // Names are UTF-16 arrays of 128 units and are converted with that bound.
        bus["name"] = from_utf16(info.bus_name, 128);
        bus["channels"] = info.channel_count;
        // Any bus type other than main is reported as aux.
        bus["type"] = info.bus_type == V3_MAIN ? "main" : "aux";
        bus["default_active"] = (info.flags & V3_DEFAULT_ACTIVE) != 0;
        buses.push_back(bus);
    }
    return buses;
}

Json vst3_params(v3_edit_controller** controller) {
    Json params = Json::array();
    // Parameters whose info cannot be read are skipped along with hidden ones.
    for (int32_t i = 0, n = v3_cpp_obj(controller)->get_parameter_count(controller); i < n; ++i) {
        v3_param_info info{};
        if (v3_cpp_obj(controller)->get_parameter_info(controller, i, &info) != V3_OK) continue;
        // Hidden parameters are host plumbing (MIDI controllers), not the plug-in's own.
        if (info.flags & V3_PARAM_IS_HIDDEN) continue;
        Json param = Json::object();
        param["id"] = info.param_id;
        param["title"] = from_utf16(info.title, 128);
        param["short_title"] = from_utf16(info.short_title, 128);
        param["units"] = from_utf16(info.units, 128);
        param["step_count"] = info.step_count;
        param["default_normalized"] = info.default_normalised_value;
        v3_str_128 text{};
        // get_parameter_string_for_value fills a 128-unit buffer with the text of the default, and
        // a failure gives null.
        param["default_text"] = v3_cpp_obj(controller)->get_parameter_string_for_value(
                                    controller, info.param_id, info.default_normalised_value, text) == V3_OK
                                    ? Json(from_utf16(text, 128))
                                    : Json();
        param["can_automate"] = (info.flags & V3_PARAM_CAN_AUTOMATE) != 0;
        param["hidden"] = (info.flags & V3_PARAM_IS_HIDDEN) != 0;
        params.push_back(param);
    }
    return params;
}

// Component, processor and controller of one class; the controller is the component itself or a
// separate class, as the standard allows.
void vst3_instance(v3_plugin_factory** factory, const v3_tuid class_id, Json& out) {
    v3_component** component = nullptr;
    // A failed call and a null result both mean that there is no component.
    if (v3_cpp_obj(factory)->create_instance(factory, class_id, v3_component_iid, reinterpret_cast<void**>(&component)) !=
            V3_OK ||
        !component) {
        out["error"] = "the component cannot be created";
        return;
    }
    // The component is initialised with no host context before its buses, processor or controller
    // are queried.
    v3_cpp_obj_initialize(component, nullptr);
    out["buses"] = {{"audio_inputs", vst3_buses(component, V3_AUDIO, V3_INPUT)},
                    {"audio_outputs", vst3_buses(component, V3_AUDIO, V3_OUTPUT)},
                    {"event_inputs", vst3_buses(component, V3_EVENT, V3_INPUT)},
                    {"event_outputs", vst3_buses(component, V3_EVENT, V3_OUTPUT)}};
    v3_audio_processor** processor = nullptr;
    out["latency"] = nullptr;
    // query_interface adds a reference, which is released as soon as the latency is read.
    if (v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor) == V3_OK && processor) {
        out["latency"] = v3_cpp_obj(processor)->get_latency_samples(processor);
        v3_cpp_obj_unref(processor);
    }
    v3_edit_controller** controller = nullptr;
    bool separate = false;
    // A component that is its own controller answers the query; otherwise the controller class it
    // names is created from the same factory and initialised.
    if (v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller) != V3_OK || !controller) {
        // The pointer is cleared because a failed query may still have written to it.
        controller = nullptr;
        v3_tuid controller_id{};
        if (v3_cpp_obj(component)->get_controller_class_id(component, controller_id) == V3_OK &&
            v3_cpp_obj(factory)->create_instance(factory, controller_id, v3_edit_controller_iid,
                                                 reinterpret_cast<void**>(&controller)) == V3_OK &&
            controller) {
            separate = true;
            v3_cpp_obj_initialize(controller, nullptr);
        } else {
            controller = nullptr;
        }
    }
    // single_component is true only when the component itself answered as controller.
    out["single_component"] = controller != nullptr && !separate;
    out["params"] = controller ? vst3_params(controller) : Json::array();
    if (controller) {
        // Only a controller created separately was initialised here, so only it is terminated; a
        // single-component controller is the component, which is terminated below.
        if (separate) v3_cpp_obj_terminate(controller);
        v3_cpp_obj_unref(controller);
    }
    v3_cpp_obj_terminate(component);
    // The component is terminated before its last reference is dropped.
    v3_cpp_obj_unref(component);
}

Json inspect_vst3(void* (*get_factory)()) {
    Json out = Json::object();
    // The factory comes from GetPluginFactory, and its reference is released at the end.
    auto** factory = static_cast<v3_plugin_factory**>(get_factory());
    if (!factory) {
        out["error"] = "GetPluginFactory returned no factory";
        return out;
    }
    v3_factory_info info{};
    // Factory info is optional, and the "factory" key is left out when it cannot be read.
    if (v3_cpp_obj(factory)->get_factory_info(factory, &info) == V3_OK)
        out["factory"] = {{"vendor", field(info.vendor, sizeof info.vendor)},
                          {"url", field(info.url, sizeof info.url)},
                          {"email", field(info.email, sizeof info.email)},
                          {"flags", info.flags}};
    v3_plugin_factory_2** factory2 = nullptr;
    // The second factory interface adds per-class flags, sub-categories and versions; a failed
    // query leaves it null, so those fields are skipped.
    if (v3_cpp_obj_query_interface(factory, v3_plugin_factory_2_iid, &factory2) != V3_OK) factory2 = nullptr;
    Json classes = Json::array();
    // Classes whose basic info cannot be read are left out of the list.
    for (int32_t i = 0, n = v3_cpp_obj(factory)->num_classes(factory); i < n; ++i) {
        v3_class_info basic{};
        if (v3_cpp_obj(factory)->get_class_info(factory, i, &basic) != V3_OK) continue;
        Json entry = Json::object();
        entry["cid"] = hex(basic.class_id);
        entry["name"] = field(basic.name, sizeof basic.name);
        entry["category"] = field(basic.category, sizeof basic.category);
        entry["cardinality"] = basic.cardinality;
        v3_class_info_2 more{};
        if (factory2 && v3_cpp_obj(factory2)->get_class_info_2(factory2, i, &more) == V3_OK) {
            entry["class_flags"] = more.class_flags;
            entry["sub_categories"] = field(more.sub_categories, sizeof more.sub_categories);
            entry["vendor"] = field(more.vendor, sizeof more.vendor);
            entry["version"] = field(more.version, sizeof more.version);
            entry["sdk_version"] = field(more.sdk_version, sizeof more.sdk_version);
        }
        // Only audio module classes are instantiated; other classes are listed with their info
        // alone.
        if (entry["category"] == "Audio Module Class") vst3_instance(factory, basic.class_id, entry);
        classes.push_back(entry);
    }
    out["classes"] = classes;
    // Both factory references are released after the last class is read.
    if (factory2) v3_cpp_obj_unref(factory2);
    v3_cpp_obj_unref(factory);
    return out;
}

int run_inspect(std::span<const std::string> all_args) {
    // --moduleinfo may appear anywhere, and only its first occurrence is removed; exactly one
    // argument must remain.
    std::vector<std::string> args(all_args.begin(), all_args.end());
    const auto flag = std::ranges::find(args, "--moduleinfo");
    const bool moduleinfo = flag != args.end();
    if (moduleinfo) args.erase(flag);
    if (args.size() != 1) {
        // Usage goes to stderr as plain text with exit code 2, not as JSON.
        std::fprintf(stderr, "usage: harmel-cli inspect [--moduleinfo] PLUGIN_FILE\n");
        return 2;
    }
    const std::string& path = args[0];
    // dlopen searches the library path for a bare name; a host always gives a path.
    const std::string open_path = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at load, so a binary with unresolved symbols fails here;
    // RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        print_error("cannot load " + path + ": " + (why ? why : "unknown error"));
        return 1;
    }
    // Each entry point is looked up on its own, since a binary may export CLAP, VST3 or both.
    const auto* clap = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    auto* get_factory = reinterpret_cast<void* (*)()>(dlsym(handle, "GetPluginFactory"));
    // ModuleEntry and ModuleExit are optional; when present, entry is called with the handle
    // before the factory is used and exit is called after.
    auto* module_entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto* module_exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    if (!clap && !get_factory) {
        dlclose(handle);
        print_error("not a CLAP or VST3 plug-in: " + path);
        return 1;
    }
    Json out = Json::object();
    out["ok"] = true;
    out["file"] = path;
    // CLAP is inspected before VST3, and each is null where its entry point is absent.
    out["clap"] = clap ? inspect_clap(clap, path) : Json();
    out["vst3"] = nullptr;
    if (get_factory) {
        // A failed ModuleEntry skips the factory and ModuleExit.
        if (module_entry && !module_entry(handle)) {
            out["vst3"] = {{"error", "ModuleEntry failed"}};
        } else {
            out["vst3"] = inspect_vst3(get_factory);
            if (module_exit) module_exit();
        }
    }
    // The library is closed only after every plug-in object has been released.
    dlclose(handle);
    if (moduleinfo) {
        // --moduleinfo needs a VST3 result that carries no error.
        if (!out["vst3"].is_object() || out["vst3"].contains("error")) {
            print_error("no VST3 module in " + path);
            return 1;
        }
        // The bundle's name: the binary inside Name.vst3/Contents/<arch>/ is Name.so.
        const std::string stem = std::filesystem::path(path).stem().string();
        // module_info builds the document from the VST3 result and the bundle name, and it is
        // printed indented rather than compact.
        std::printf("%s\n", harmel_cli::module_info(out["vst3"], stem).dump(2).c_str());
    } else {
        std::printf("%s\n", dump(out).c_str());
    }
    // stdout is flushed before returning.
    std::fflush(stdout);
    return 0;
}

} // namespace

HARMEL_CLI_COMMAND("inspect", "inspect [--moduleinfo] PLUGIN_FILE",
                    "Load a plug-in binary as a host does and print what CLAP and VST3 hosts see:\n"
                    "{\"ok\":true,\"file\":...,\"clap\":{\"version\",\"plugins\":[identity, ports, latency, params]},\n"
                    "\"vst3\":{\"factory\",\"classes\":[identity, buses, latency, params]}} (null where absent);\n"
                    "{\"ok\":false,\"error\":\"...\"} (exit 1) when the file cannot be loaded.\n"
                    "--moduleinfo prints the VST3 bundle's Contents/Resources/moduleinfo.json instead.",
                    run_inspect);
