#pragma once
// A small CLAP host on the main thread: loads a plug-in binary through clap_entry, creates one
// instance, opens its editor in an X11 window through the gui extension, runs the timers the
// plug-in registers (timer-support), flushes parameter changes when asked, and saves and loads the
// state extension's bytes. Used by harmel-standalone and by the GUI tests; only the CLAP ABI headers.

#include <clap/events.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clap_standalone {

class Library;

// An event the plug-in sent to the host through params.flush().
struct ParamEvent {
    enum class Kind { begin, value, end };
    Kind kind = Kind::value;
    std::uint32_t param_id = 0;
    double value = 0;
    bool operator==(const ParamEvent&) const = default;
};

class Instance {
public:
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Opens the editor embedded in `parent` (an X11 window id); the error is a readable text.
    std::expected<void, std::string> open_editor(std::uintptr_t parent);
    void close_editor();
    bool editor_open() const;
    // The editor's size as the plug-in reports it.
    bool editor_size(std::uint32_t& width, std::uint32_t& height) const;

    // Runs due timers and pending main-thread callbacks / flushes. Call often (every few ms).
    void pump();
    // Milliseconds until the next timer is due (capped at `cap`).
    std::uint32_t next_timer_ms(std::uint32_t cap) const;

    // Parameter events received so far through flush, and clears them.
    std::vector<ParamEvent> take_param_events();
    // Parameter id by its CLAP name (or module path).
    std::expected<std::uint32_t, std::string> param_id(const std::string& name) const;
    std::expected<double, std::string> param_value(std::uint32_t id) const;

    // Whether the state may have changed since the last call (the plug-in marked it dirty through the
    // state extension, or a parameter value changed), clearing the mark.
    bool take_state_changed();

    std::expected<std::vector<std::uint8_t>, std::string> save_state() const;
    std::expected<void, std::string> load_state(const std::vector<std::uint8_t>& bytes);

    // [main] Activates the plug-in for blocks of at most `max_frames` frames; from then on the caller's
    // audio thread drives process_block() and parameter flushes wait for it.
    std::expected<void, std::string> activate(double sample_rate, std::uint32_t max_frames);
    // [main] Once no process_block() runs any more: ends processing and deactivates.
    void deactivate();
    // [audio] One block of silence with no input events; the plug-in's output events (parameter edits
    // from its editor, MIDI it sends) go to `out`. Starts processing on the first call. A block longer
    // than `max_frames` is cut to it. No lock, no allocation.
    void process_block(std::uint32_t frames, const clap_output_events_t* out);
    // [main] What the host extension "<plug-in id>.midi-port-status" answers; empty text until set.
    void set_midi_port_status(std::function<std::string()> status);

    // Size the plug-in asked for through gui.request_resize (0 x 0 when never asked).
    std::uint32_t requested_width() const;
    std::uint32_t requested_height() const;

    struct Impl;

private:
    friend class Library;
    explicit Instance(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A loaded plug-in binary (dlopen + clap_entry->init); instances must go before it.
class Library {
public:
    static std::expected<std::shared_ptr<Library>, std::string> load(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Creates and initialises the first plug-in of the factory.
    std::expected<std::unique_ptr<Instance>, std::string> create(const std::shared_ptr<Library>& self);
    const std::string& plugin_id() const { return plugin_id_; }

private:
    Library() = default;
    void* handle_ = nullptr;
    const void* entry_ = nullptr;
    const void* factory_ = nullptr;
    std::string plugin_id_;
};

} // namespace clap_standalone
