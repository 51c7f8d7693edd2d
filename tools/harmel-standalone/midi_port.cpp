/*
 * Wraps one JACK client that owns one MIDI output port. open() registers on_process and
 * on_shutdown with the MidiPort itself as their argument, so the object must outlive the client.
 * The destructor stops the port and closes the client before the members go. start() and stop()
 * bracket the time during which processor_ is set and JACK calls on_process. Each cycle clears the
 * port buffer and gives the processor a SysexForwarder that writes into that buffer, and the
 * written and dropped counts go into atomics that the main thread reads.
 */
#include "midi_port.hpp"

#include "sysex_forward.hpp"

#include <cerrno>

namespace clap_standalone {

// On any error return the unique_ptr destroys the half-built port, and its destructor closes a
// client that was already opened.
std::expected<std::unique_ptr<MidiPort>, std::string> MidiPort::open(std::shared_ptr<const JackApi> api) {
    std::unique_ptr<MidiPort> port(new MidiPort());
    port->api_ = std::move(api);
    const JackApi& jack = *port->api_;
    jack_status_t status{};
    // Never starts a server of its own: without one running the window simply has no port.
    port->client_ = jack.client_open(JACK_CLIENT_NAME, JackNoStartServer, &status);
    if (port->client_ == nullptr) return std::unexpected(std::string(STATUS_NO_SERVER));
    port->port_ =
        jack.port_register(port->client_, JACK_PORT_NAME, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port->port_ == nullptr) return std::unexpected(std::string(STATUS_REFUSED));
    if (jack.set_process_callback(port->client_, &MidiPort::on_process, port.get()) != 0)
        return std::unexpected(std::string(STATUS_REFUSED));
    jack.on_shutdown(port->client_, &MidiPort::on_shutdown, port.get());
    return port;
}

std::expected<std::unique_ptr<MidiPort>, std::string> MidiPort::open_default() {
    auto api = JackApi::load(JackApi::library_from_environment());
    // The loader's own message is dropped: every load failure shows as JACK not installed.
    if (!api) return std::unexpected(std::string(STATUS_NO_JACK));
    return open(std::move(*api));
}

MidiPort::~MidiPort() {
    stop();
    // client_ stays null when client_open failed.
    if (client_ != nullptr) api_->client_close(client_);
}

double MidiPort::sample_rate() const {
    return static_cast<double>(api_->get_sample_rate(client_));
}
std::uint32_t MidiPort::buffer_size() const {
    return api_->get_buffer_size(client_);
}
std::string MidiPort::name() const {
    return api_->port_name(port_);
}

std::expected<void, std::string> MidiPort::start(BlockProcessor& processor) {
    // A second start while running keeps the first processor and its counters.
    if (running_) return {};
    processor_ = &processor;
    // The counters are reset so that messages_written() and messages_dropped() count only from
    // this start.
    written_ = 0;
    dropped_ = 0;
    // jack_activate orders this thread's writes before the first cycle.
    if (api_->activate(client_) != 0) {
        // Cleared so that a failed start leaves no pointer to the caller's processor.
        processor_ = nullptr;
        return std::unexpected(std::string(STATUS_REFUSED));
    }
    running_ = true;
    return {};
}

void MidiPort::stop() {
    if (!running_) return;
    // Returns once the process thread is out of the callback; after a server shutdown there is none.
    api_->deactivate(client_);
    running_ = false;
    processor_ = nullptr;
}

std::expected<void, std::string> MidiPort::connect(const std::string& destination) {
    const std::string source = name();
    const int result = api_->connect(client_, source.c_str(), destination.c_str());
    // EEXIST: already connected, which is what was asked.
    if (result == 0 || result == EEXIST) return {};
    return std::unexpected("Cannot connect " + source + " to " + destination +
                           ": no MIDI input port of that name");
}

std::string MidiPort::status() const {
    // After a server shutdown the line stays STATUS_STOPPED without calling into JACK.
    if (server_gone_.load()) return STATUS_STOPPED;
    std::string line = "MIDI tuning out: " + name();
    const char** connections = api_->port_get_all_connections(client_, port_);
    // A null list means no connections.
    if (connections == nullptr) return line + ", not connected";
    line += ", connected to ";
    // The list ends with a null entry; two peers a:in and b:in give "connected to a:in, b:in".
    for (const char** c = connections; *c != nullptr; ++c) {
        if (c != connections) line += ", ";
        line += *c;
    }
    // Freed with jack_free only after every name has been copied into line.
    api_->free(connections);
    return line;
}

int MidiPort::on_process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<MidiPort*>(arg);
    const JackApi& jack = *self->api_;
    void* buffer = jack.port_get_buffer(self->port_, frames);
    // Without a buffer this cycle is skipped and the processor is not called.
    if (buffer == nullptr) return 0;
    // The output buffer is cleared before this cycle's events are written, so nothing left over
    // from the previous cycle goes out again.
    jack.midi_clear_buffer(buffer);
    SysexForwarder forward(jack.midi_event_write, buffer, frames);
    // processor_ is non-null here because start() sets it before activation and stop() clears it
    // only after deactivation.
    self->processor_->process_block(frames, forward.events());
    // Zero counts skip the atomic add, so a quiet cycle touches neither counter.
    if (forward.written() != 0) self->written_.fetch_add(forward.written(), std::memory_order_relaxed);
    if (forward.dropped() != 0) self->dropped_.fetch_add(forward.dropped(), std::memory_order_relaxed);
    return 0;
}

void MidiPort::on_shutdown(void* arg) {
    // Only an atomic store, because JACK calls this from its own thread while the main thread may
    // be reading the flag in status().
    static_cast<MidiPort*>(arg)->server_gone_.store(true);
}

} // namespace clap_standalone
