#pragma once
// The CLAP note-name extension, part of CLAP since 1.0 but missing from the CLAP headers we build
// against: a plug-in names keys for a host's piano roll, and tells the host when the names changed.

#include <clap/plugin.h>
#include <clap/string-sizes.h>

#ifdef __cplusplus
extern "C" {
#endif

static const char CLAP_EXT_NOTE_NAME[] = "clap.note-name";

typedef struct clap_note_name {
    char name[CLAP_NAME_SIZE];
    int16_t port;    // -1 for every port
    int16_t key;     // -1 for every key
    int16_t channel; // -1 for every channel
} clap_note_name_t;

typedef struct clap_plugin_note_name {
    // [main-thread] How many names there are.
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    // [main-thread] Fills one name; false when the index is out of range.
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, clap_note_name_t* note_name);
} clap_plugin_note_name_t;

typedef struct clap_host_note_name {
    // [main-thread] The plug-in's names changed; the host reads them again.
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_note_name_t;

#ifdef __cplusplus
}
#endif
