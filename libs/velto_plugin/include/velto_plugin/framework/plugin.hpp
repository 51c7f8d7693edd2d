#pragma once
// The plug-in interface that the CLAP and VST3 adapters drive, and the identity they present.

#include "velto_plugin/framework/editor.hpp"
#include "velto_plugin/framework/parameter.hpp"
#include "velto_plugin/framework/state.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velto_plugin::framework {

// The note and MIDI events of one block, in arrival order, in the standard's own form.
class EventIo {
public:
    virtual ~EventIo() = default;
    virtual std::uint32_t count() const = 0;
    virtual std::uint32_t time(std::uint32_t index) const = 0;
    // Emits the input event unchanged to the block's output.
    virtual void forward(std::uint32_t index) = 0;
    // Emits one complete SysEx message (F0 … F7) on the note output at `time`. The bytes must stay
    // valid until process() returns. Returns false when the host did not take it.
    virtual bool emit_sysex(std::uint32_t time, std::span<const std::uint8_t> bytes) = 0;
};

// A name a host may show for one MIDI key (0..127), for example in its piano roll.
struct NoteName {
    std::int16_t key = 0;
    std::string name;
    bool operator==(const NoteName&) const = default;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    // The ordered parameter set; fixed for the life of the object.
    virtual std::span<Parameter* const> params() = 0;
    // [main] Named text fields of the state document.
    virtual std::map<std::string, std::string> serialize_fields() = 0;
    // [main] Checks a decoded document before any part of it is applied.
    virtual std::expected<void, std::string> validate_state(const StateDocument& document) = 0;
    // [main] After the parameters were set from the document.
    virtual void deserialize_fields(const std::map<std::string, std::string>& fields) = 0;
    // [main] The host activated the plug-in; process() calls may follow.
    virtual void activate() {}
    // [audio] One block: must not lock or allocate.
    virtual void process(EventIo& events) = 0;
    // [main] Whether create_editor can give a window.
    virtual bool has_editor() const { return false; }
    // [main] A new editor talking to the host through the context; null when none can be made.
    virtual std::unique_ptr<Editor> create_editor(std::shared_ptr<HostContext> /*host*/) { return nullptr; }
    // [main] Names of the keys that have one, in key order.
    virtual std::vector<NoteName> note_names() { return {}; }
    // [main, once] `maybe_changed` is called, from any thread, whenever note_names() may give something
    // new; the adapter reads them again on the main thread and tells the host if they differ.
    virtual void watch_note_names(std::function<void()> /*maybe_changed*/) {}
    // [main] Window size in physical pixels before the editor exists.
    virtual void editor_size(std::uint32_t& width, std::uint32_t& height) const { width = 0; height = 0; }
};

struct Description {
    const char* name;
    const char* vendor;
    const char* version;
    const char* url;
    const char* email;
    const char* description;
    const char* clap_id;
    std::span<const char* const> clap_features;
    std::array<std::uint8_t, 16> vst3_class_id;
    const char* vst3_category;
    std::span<const char* const> vst3_subcategories;
    std::unique_ptr<Plugin> (*create)();
};

// One-time logging set-up flag of the module entry points (nothing else is set up).
void mark_logging_initialised();
bool logging_initialised();

} // namespace velto_plugin::framework
