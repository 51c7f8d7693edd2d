/*
 * Opens the JACK client library at run time and fills each function pointer of JackApi with dlsym,
 * so the program itself links no libjack. load() hands out a shared, read-only table only when
 * every symbol resolves. The library handle stays open for as long as any owner holds the table,
 * because the destructor is what closes it. library_from_environment() chooses which file load()
 * opens.
 */
#include "jack_api.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace clap_standalone {

JackApi::~JackApi() {
    if (handle_ != nullptr) dlclose(handle_);
}

// On every early return the local shared_ptr is destroyed, and the destructor closes whatever
// handle was already opened.
std::expected<std::shared_ptr<const JackApi>, std::string> JackApi::load(const std::string& library) {
    std::shared_ptr<JackApi> api(new JackApi());
    // RTLD_NOW resolves the library's own symbols here, so a broken library fails at load and not
    // later inside a call. RTLD_LOCAL keeps its symbols out of the global namespace.
    api->handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (api->handle_ == nullptr) {
        const char* why = dlerror();
        return std::unexpected("Cannot load " + library + ": " + (why ? why : "unknown error"));
    }
    std::string missing;
    // Collects every absent name instead of stopping at the first, so the error lists them all,
    // e.g. "lacks jack_connect, jack_free".
    const auto find = [&]<typename F>(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(api->handle_, name));
        if (function == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
    };
    find(api->client_open, "jack_client_open");
    find(api->client_close, "jack_client_close");
    find(api->get_client_name, "jack_get_client_name");
    find(api->activate, "jack_activate");
    find(api->deactivate, "jack_deactivate");
    find(api->set_process_callback, "jack_set_process_callback");
    find(api->on_shutdown, "jack_on_shutdown");
    find(api->get_sample_rate, "jack_get_sample_rate");
    find(api->get_buffer_size, "jack_get_buffer_size");
    find(api->port_register, "jack_port_register");
    find(api->port_name, "jack_port_name");
    find(api->port_get_buffer, "jack_port_get_buffer");
    find(api->port_get_all_connections, "jack_port_get_all_connections");
    find(api->connect, "jack_connect");
    find(api->free, "jack_free");
    find(api->midi_clear_buffer, "jack_midi_clear_buffer");
    find(api->midi_event_write, "jack_midi_event_write");
    find(api->midi_get_event_count, "jack_midi_get_event_count");
    find(api->midi_event_get, "jack_midi_event_get");
    find(api->set_error_function, "jack_set_error_function");
    find(api->set_info_function, "jack_set_info_function");
    if (!missing.empty()) return std::unexpected(library + " lacks " + missing);
    // libjack writes its own complaints (no server, for one) to stderr; the status line says it instead.
    api->set_error_function([](const char*) {});
    api->set_info_function([](const char*) {});
    // Converting to a pointer to const leaves the table read-only for everyone who shares it.
    return std::shared_ptr<const JackApi>(std::move(api));
}

std::string JackApi::library_from_environment() {
    const char* named = std::getenv("HARMEL_JACK_LIBRARY");
    // An empty HARMEL_JACK_LIBRARY counts as unset.
    return named != nullptr && *named != '\0' ? named : JACK_LIBRARY;
}

} // namespace clap_standalone
