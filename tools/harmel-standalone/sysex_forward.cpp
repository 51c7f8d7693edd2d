#include "sysex_forward.hpp"

#include <algorithm>

namespace clap_standalone {

SysexForwarder::SysexForwarder(MidiWrite write, void* port_buffer, std::uint32_t frames)
    : events_{this, &SysexForwarder::try_push}, write_(write), buffer_(port_buffer), frames_(frames) {}

bool SysexForwarder::try_push(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto* self = static_cast<SysexForwarder*>(list->ctx);
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        event->type != CLAP_EVENT_MIDI_SYSEX)
        return true;
    const auto* sysex = reinterpret_cast<const clap_event_midi_sysex_t*>(event);
    if (sysex->buffer == nullptr || sysex->size == 0 || self->frames_ == 0) {
        ++self->dropped_;
        return false;
    }
    // The port takes messages in time order and inside the cycle; a plug-in that sends out of order
    // or past the end gets its message at the earliest frame still allowed.
    const std::uint32_t frame = std::clamp(event->time, self->last_frame_, self->frames_ - 1);
    if (self->write_(self->buffer_, frame, sysex->buffer, sysex->size) != 0) {
        ++self->dropped_;
        return false;
    }
    self->last_frame_ = frame;
    ++self->written_;
    return true;
}

} // namespace clap_standalone
