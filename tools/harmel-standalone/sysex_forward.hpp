#pragma once
// The output events of one process() call, as the standalone hands them to its MIDI port: every
// CLAP_EVENT_MIDI_SYSEX event is written to the port's buffer byte for byte, in order; every other
// event is accepted and dropped (the plug-in applies its own parameter edits). Runs on the audio
// thread: no lock, no allocation.

#include <clap/events.h>

#include <cstddef>
#include <cstdint>

namespace clap_standalone {

// Writes one MIDI message at a frame of the current cycle; 0 on success. jack_midi_event_write has
// exactly this form.
using MidiWrite = int (*)(void* port_buffer, std::uint32_t frame, const unsigned char* data,
                          std::size_t size);

class SysexForwarder {
public:
    // [audio] For one cycle of `frames` frames into `port_buffer` (already cleared).
    SysexForwarder(MidiWrite write, void* port_buffer, std::uint32_t frames);

    // The output event list to hand to process(); valid while this object lives.
    const clap_output_events_t* events() const { return &events_; }
    // Messages written, and messages the port could not take (buffer full, empty message).
    std::uint32_t written() const { return written_; }
    std::uint32_t dropped() const { return dropped_; }

private:
    static bool try_push(const clap_output_events_t* list, const clap_event_header_t* event);

    clap_output_events_t events_;
    MidiWrite write_;
    void* buffer_;
    std::uint32_t frames_;
    std::uint32_t last_frame_ = 0;
    std::uint32_t written_ = 0;
    std::uint32_t dropped_ = 0;
};

} // namespace clap_standalone
