#pragma once
// A host extension of our own: a host that carries the plug-in's MIDI output to a port of its own (the
// standalone window's JACK port) tells the plug-in how that port is doing, so the editor can show it.
// The host offers it under the plug-in's CLAP id followed by VELTO_MIDI_PORT_STATUS_SUFFIX, for example
// "audio.velto.harmel.midi-port-status". Plain C, in the style of the CLAP extension headers.

#include <clap/host.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VELTO_MIDI_PORT_STATUS_SUFFIX ".midi-port-status"

typedef struct velto_host_midi_port_status {
    // [main-thread] One line of UTF-8 text saying where the port is connected or why it is unavailable,
    // for example "MIDI tuning out: Harmel:tuning out, connected to synth:midi_in". NUL-terminated,
    // never null; owned by the host and valid until the next call of this function on the same host.
    const char*(CLAP_ABI* get)(const clap_host_t* host);
} velto_host_midi_port_status_t;

#ifdef __cplusplus
}
#endif
