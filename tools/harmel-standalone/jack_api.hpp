#pragma once
// The few JACK functions the standalone needs, looked up at run time in libjack.so.0 so that a machine
// without JACK still starts the window. The types come from the JACK headers; nothing links libjack.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <expected>
#include <memory>
#include <string>

namespace clap_standalone {

// Where the library is looked for unless HARMEL_JACK_LIBRARY names another file.
inline constexpr const char* JACK_LIBRARY = "libjack.so.0";

struct JackApi {
    decltype(&::jack_client_open) client_open = nullptr;
    decltype(&::jack_client_close) client_close = nullptr;
    decltype(&::jack_get_client_name) get_client_name = nullptr;
    decltype(&::jack_activate) activate = nullptr;
    decltype(&::jack_deactivate) deactivate = nullptr;
    decltype(&::jack_set_process_callback) set_process_callback = nullptr;
    decltype(&::jack_on_shutdown) on_shutdown = nullptr;
    decltype(&::jack_get_sample_rate) get_sample_rate = nullptr;
    decltype(&::jack_get_buffer_size) get_buffer_size = nullptr;
    decltype(&::jack_port_register) port_register = nullptr;
    decltype(&::jack_port_name) port_name = nullptr;
    decltype(&::jack_port_get_buffer) port_get_buffer = nullptr;
    decltype(&::jack_port_get_all_connections) port_get_all_connections = nullptr;
    decltype(&::jack_connect) connect = nullptr;
    decltype(&::jack_free) free = nullptr;
    decltype(&::jack_midi_clear_buffer) midi_clear_buffer = nullptr;
    decltype(&::jack_midi_event_write) midi_event_write = nullptr;
    decltype(&::jack_midi_get_event_count) midi_get_event_count = nullptr;
    decltype(&::jack_midi_event_get) midi_event_get = nullptr;
    decltype(&::jack_set_error_function) set_error_function = nullptr;
    decltype(&::jack_set_info_function) set_info_function = nullptr;

    ~JackApi();
    JackApi(const JackApi&) = delete;
    JackApi& operator=(const JackApi&) = delete;

    // Loads `library` (a file name for the loader's search or a path); the error says what is missing.
    static std::expected<std::shared_ptr<const JackApi>, std::string> load(const std::string& library);
    // The library named by HARMEL_JACK_LIBRARY, or JACK_LIBRARY.
    static std::string library_from_environment();

private:
    JackApi() = default;
    void* handle_ = nullptr;
};

} // namespace clap_standalone
