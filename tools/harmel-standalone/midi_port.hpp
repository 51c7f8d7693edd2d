#pragma once
// The standalone's JACK MIDI output: client "Harmel", port "tuning out". JACK's process thread drives
// the plug-in's process() through a BlockProcessor and the SysEx messages it emits go straight into the
// port's buffer of the same cycle. Opening, connecting, the status line and stopping run on the main
// thread.

#include "jack_api.hpp"

#include <clap/events.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace clap_standalone {

inline constexpr const char* JACK_CLIENT_NAME = "Harmel";
inline constexpr const char* JACK_PORT_NAME = "tuning out";

// The texts of the status line.
inline constexpr const char* STATUS_NO_JACK = "MIDI tuning out unavailable: JACK is not installed";
inline constexpr const char* STATUS_NO_SERVER = "MIDI tuning out unavailable: no JACK server is running";
inline constexpr const char* STATUS_REFUSED = "MIDI tuning out unavailable: the JACK server refused the port";
inline constexpr const char* STATUS_STOPPED = "MIDI tuning out unavailable: the JACK server stopped";

// What one cycle runs.
class BlockProcessor {
public:
    virtual ~BlockProcessor() = default;
    // [audio] One cycle of `frames` frames; its output events go to `out`. No lock, no allocation.
    virtual void process_block(std::uint32_t frames, const clap_output_events_t* out) = 0;
};

class MidiPort {
public:
    // [main] Opens the client (never starting a server) and registers the port. The error is the
    // status line to show instead.
    static std::expected<std::unique_ptr<MidiPort>, std::string> open(std::shared_ptr<const JackApi> api);
    // [main] open() with the library of JackApi::library_from_environment().
    static std::expected<std::unique_ptr<MidiPort>, std::string> open_default();
    ~MidiPort();
    MidiPort(const MidiPort&) = delete;
    MidiPort& operator=(const MidiPort&) = delete;

    double sample_rate() const;
    std::uint32_t buffer_size() const;
    // The port's full name, "Harmel:tuning out" (the server may have renamed the client).
    std::string name() const;

    // [main] Starts the cycles; `processor` runs on JACK's process thread until stop(). The error is the
    // status line to show.
    std::expected<void, std::string> start(BlockProcessor& processor);
    // [main] Ends the cycles: once it returns, the processor is no longer called.
    void stop();
    // [main] Connects the port to another client's MIDI input, "client:port".
    std::expected<void, std::string> connect(const std::string& destination);
    // [main] "MIDI tuning out: Harmel:tuning out, connected to synth:midi_in", "…, not connected", or why
    // it stopped. Plain words: the editor's font has no arrows.
    std::string status() const;
    // Messages written to the port and messages it could not take, since start().
    std::uint32_t messages_written() const { return written_.load(std::memory_order_relaxed); }
    std::uint32_t messages_dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    MidiPort() = default;
    static int on_process(jack_nframes_t frames, void* self);
    static void on_shutdown(void* self);

    std::shared_ptr<const JackApi> api_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    BlockProcessor* processor_ = nullptr; // set before activation, cleared after deactivation
    bool running_ = false;
    std::atomic<bool> server_gone_{false};
    std::atomic<std::uint32_t> written_{0}, dropped_{0};
};

} // namespace clap_standalone
