#pragma once
// One stereo block of 512 frames set up once and processed again and again: the input holds 0.1, the
// output events are dropped (SysEx only counted), so a process() call costs the host side no allocation.
#include <clap/process.h>

#include <vector>

#include "clap_host.hpp"

namespace test_host {

struct StereoBlock {
    explicit StereoBlock(EventList& in) {
        proc.steady_time = -1;
        proc.frames_count = FRAMES;
        proc.audio_inputs = &audio_in;
        proc.audio_outputs = &audio_out;
        proc.audio_inputs_count = 1;
        proc.audio_outputs_count = 1;
        proc.in_events = &in.in;
        proc.out_events = &sink;
        sink.ctx = this;
    }
    // `proc` points into the block itself.
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;

    static constexpr uint32_t FRAMES = 512;
    std::vector<float> a = std::vector<float>(FRAMES, 0.1f), b = std::vector<float>(FRAMES, 0.1f);
    std::vector<float> c = std::vector<float>(FRAMES), d = std::vector<float>(FRAMES);
    float* ins[2] = {a.data(), b.data()};
    float* outs[2] = {c.data(), d.data()};
    clap_audio_buffer_t audio_in{ins, nullptr, 2, 0, 0}, audio_out{outs, nullptr, 2, 0, 0};
    // Counts the SysEx events it is given, and drops everything.
    std::size_t sysex = 0;
    clap_output_events_t sink{nullptr, [](const clap_output_events_t* list, const clap_event_header_t* e) {
                                  if (e->type == CLAP_EVENT_MIDI_SYSEX) ++static_cast<StereoBlock*>(list->ctx)->sysex;
                                  return true;
                              }};
    clap_process_t proc{};
};

} // namespace test_host
