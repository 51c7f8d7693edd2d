/*
 * Hosts one CLAP plug-in for a standalone window and for tests. Library::load opens the binary,
 * checks and initialises clap_entry, and keeps the id of the factory's first plug-in.
 * Library::create builds an Instance whose Impl is the clap_host_t's host_data, so every host
 * callback finds its state through Impl::of. The main thread drives the instance with pump() for
 * timers, requested callbacks and parameter flushes. Between activate and deactivate, another
 * thread may run process_block, and flush then leaves parameter output to the blocks.
 */
#include "clap_host.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include <clap/entry.h>
#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>
#include <velto_plugin/abi/midi_port_status.h>

namespace clap_standalone {

namespace {

// Milliseconds on the monotonic clock, the time base of every timer's next_ms.
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Set while this thread runs a block: the thread-check extension's audio thread.
thread_local bool in_audio_block = false;

// An empty input event list whose size is always 0 and whose get returns null. flush and
// process_block both pass it, because this host never sends the plug-in events.
const clap_input_events_t NO_INPUT{nullptr, [](const clap_input_events_t*) -> uint32_t { return 0; },
                                   [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* {
                                       return nullptr;
                                   }};

// A timer the plug-in registered: its id, its period, and the steady-clock millisecond when it
// next fires.
struct Timer {
    clap_id id = CLAP_INVALID_ID;
    std::uint32_t period_ms = 16;
    double next_ms = 0;
};

} // namespace

struct Instance::Impl {
    std::shared_ptr<Library> library; // keeps the binary loaded while the instance lives
    clap_host_t host{};
    const clap_plugin_t* plugin = nullptr;
    // Extension tables the plug-in returned right after init. Each is null when the plug-in lacks
    // that extension.
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_timer_support_t* timer = nullptr;
    std::vector<Timer> timers;
    // Ids start at 1 and only grow, so an unregistered id is never handed out again within this
    // instance.
    clap_id next_timer_id = 1;
    bool gui_created = false;
    // Set by the plug-in through request_callback and params.request_flush; pump consumes them on
    // the main thread.
    bool callback_requested = false;
    bool flush_requested = false;
    bool state_changed = false;       // the plug-in marked its state dirty
    std::vector<double> param_values; // the parameter values last seen by take_state_changed
    // The last size asked for through gui.request_resize.
    std::uint32_t requested_width = 0, requested_height = 0;
    // Parameter events collected by flush and drained by take_param_events.
    std::vector<ParamEvent> events;
    // Captured when Library::create builds the Impl, so the thread that creates the instance
    // counts as the main thread for thread-check.
    std::thread::id main_thread = std::this_thread::get_id();
    // Activation for blocks driven from another thread (the JACK port): silent in-place buffers.
    bool active = false;
    bool processing = false; // touched only by the thread that runs the blocks
    std::uint32_t max_frames = 0;
    // Frames processed since activation. It is passed as each block's steady_time and reset by
    // activate.
    std::uint64_t steady_time = 0;
    // One allocation of 2 × max_frames floats. Channel 0 starts at its beginning and channel 1
    // starts max_frames floats later.
    std::vector<float> audio;
    float* channels[2] = {nullptr, nullptr};
    std::function<std::string()> midi_port_status;
    // Kept in the Impl so the pointer handed to the plug-in stays valid until the next query
    // replaces the text.
    std::string midi_port_status_text; // what the last midi-port-status call returned

    // Recovers the instance from the host pointer the plug-in passes back. Library::create sets
    // host_data to the Impl.
    static Impl* of(const clap_host_t* host) { return static_cast<Impl*>(host->host_data); }

    // The host side of the extensions, one static table each.
    static const void* get_extension(const clap_host_t* host, const char* id) {
        // These function-local tables are built once and shared by every instance. They reach
        // per-instance state only through Impl::of.
        static const clap_host_timer_support_t timer_support{
            [](const clap_host_t* h, uint32_t period_ms, clap_id* out) {
                Impl* self = of(h);
                Timer t;
                t.id = self->next_timer_id++;
                // A period of 0 is raised to 1 ms, and the first firing is one period after
                // registration.
                t.period_ms = std::max<uint32_t>(period_ms, 1);
                t.next_ms = now_ms() + t.period_ms;
                self->timers.push_back(t);
                // Registration always succeeds; out may be null, in which case the id is not
                // reported.
                if (out) *out = t.id;
                return true;
            },
            [](const clap_host_t* h, clap_id timer_id) {
                auto& timers = of(h)->timers;
                const auto before = timers.size();
                std::erase_if(timers, [&](const Timer& t) { return t.id == timer_id; });
                // Returns false when no timer had this id.
                return timers.size() != before;
            }};
        static const clap_host_params_t params{
            [](const clap_host_t*, clap_param_rescan_flags) {},
            [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
            [](const clap_host_t* h) { of(h)->flush_requested = true; }};
        static const clap_host_gui_t gui{
            [](const clap_host_t*) {},
            [](const clap_host_t* h, uint32_t width, uint32_t height) {
                // The size is recorded and the request is accepted; the caller reads it back
                // through requested_width and requested_height.
                of(h)->requested_width = width;
                of(h)->requested_height = height;
                return true;
            },
            [](const clap_host_t*) { return true; },
            [](const clap_host_t*) { return true; },
            [](const clap_host_t*, bool) {}};
        static const clap_host_thread_check_t thread_check{
            [](const clap_host_t* h) { return std::this_thread::get_id() == of(h)->main_thread; },
            [](const clap_host_t*) { return in_audio_block; }};
        // Sets the dirty mark; take_state_changed reports and clears it.
        static const clap_host_state_t state{[](const clap_host_t* h) { of(h)->state_changed = true; }};
        static const velto_host_midi_port_status_t midi_port_status{[](const clap_host_t* h) {
            Impl* self = of(h);
            self->midi_port_status_text = self->midi_port_status ? self->midi_port_status() : std::string();
            return self->midi_port_status_text.c_str();
        }};
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timer_support;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params;
        if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &gui;
        if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &thread_check;
        if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &state;
        // The MIDI port status extension's id is the plug-in id followed by
        // VELTO_MIDI_PORT_STATUS_SUFFIX. The first compare matches the prefix, and the second
        // requires the rest of the id to be exactly the suffix.
        const std::string& plugin_id = of(host)->library->plugin_id();
        if (std::strncmp(id, plugin_id.data(), plugin_id.size()) == 0 &&
            std::strcmp(id + plugin_id.size(), VELTO_MIDI_PORT_STATUS_SUFFIX) == 0)
            return &midi_port_status;
        return nullptr;
    }

    // [main] While active, the blocks carry the plug-in's parameter events instead.
    void flush() {
        // Returning before the mark is cleared keeps a flush request pending while active. After
        // deactivate clears active, its own flush serves that request.
        if (active) return;
        flush_requested = false;
        // The mark is cleared even when the plug-in offers no flush, so pump does not keep
        // retrying.
        if (params == nullptr || params->flush == nullptr) return;
        clap_output_events_t output{this, [](const clap_output_events_t* list, const clap_event_header_t* e) {
                                        auto* self = static_cast<Impl*>(list->ctx);
                                        // Events outside the core space, and core events other
                                        // than value and gesture events, are skipped but still
                                        // accepted by returning true.
                                        if (e->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
                                        if (e->type == CLAP_EVENT_PARAM_VALUE) {
                                            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
                                            self->events.push_back({ParamEvent::Kind::value, v->param_id, v->value});
                                        } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                                                   e->type == CLAP_EVENT_PARAM_GESTURE_END) {
                                            const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(e);
                                            // Gesture events carry no value, so they are stored
                                            // with 0.
                                            self->events.push_back({e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                        ? ParamEvent::Kind::begin
                                                                        : ParamEvent::Kind::end,
                                                                    g->param_id, 0});
                                        }
                                        return true;
                                    }};
        // The call runs synchronously, and the lambda appends to events during it, using this Impl
        // as the list's ctx.
        params->flush(plugin, &NO_INPUT, &output);
    }
};

Instance::Instance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Instance::~Instance() {
    // The editor is closed and activation ended before destroy. impl_, and with it the Library
    // reference, is released only afterwards, so the binary is still loaded during destroy.
    close_editor();
    deactivate();
    if (impl_->plugin != nullptr) impl_->plugin->destroy(impl_->plugin);
}

std::expected<void, std::string> Instance::open_editor(std::uintptr_t parent) {
    Impl& s = *impl_;
    if (s.gui == nullptr) return std::unexpected(std::string("The plug-in offers no editor (clap.gui)"));
    // Opening again while the editor is open succeeds without doing anything.
    if (s.gui_created) return {};
    // Only embedded X11 editors are asked for; the false argument rules out a floating window.
    if (!s.gui->is_api_supported(s.plugin, CLAP_WINDOW_API_X11, false))
        return std::unexpected(std::string("The plug-in's editor does not embed in X11 windows"));
    if (!s.gui->create(s.plugin, CLAP_WINDOW_API_X11, false))
        return std::unexpected(std::string("The plug-in could not create its editor"));
    s.gui_created = true;
    // The result of set_scale is not checked.
    s.gui->set_scale(s.plugin, 1.0);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    // The parent window id arrives as an integer and is passed on as the X11 window handle.
    window.x11 = static_cast<clap_xwnd>(parent);
    if (!s.gui->set_parent(s.plugin, &window)) {
        // gui_created is already set, so close_editor hides and destroys the editor that was just
        // created.
        close_editor();
        return std::unexpected(std::string("The plug-in could not embed its editor"));
    }
    s.gui->show(s.plugin);
    return {};
}

void Instance::close_editor() {
    Impl& s = *impl_;
    if (!s.gui_created) return;
    s.gui->hide(s.plugin);
    s.gui->destroy(s.plugin);
    s.gui_created = false;
    s.flush(); // edits finished while closing still reach the host
}

bool Instance::editor_open() const { return impl_->gui_created; }

bool Instance::editor_size(std::uint32_t& width, std::uint32_t& height) const {
    // Returns false and leaves both values untouched when there is no gui extension. Otherwise the
    // plug-in's get_size decides, even before the editor is created.
    return impl_->gui != nullptr && impl_->gui->get_size(impl_->plugin, &width, &height);
}

void Instance::pump() {
    Impl& s = *impl_;
    const double now = now_ms();
    // Copy: a timer callback may register or unregister timers.
    const auto timers = s.timers;
    for (const Timer& t : timers) {
        // A due timer is rescheduled from now rather than from its old due time, so a late pump
        // fires it once instead of several times in a row.
        if (now < t.next_ms) continue;
        // Rescheduling goes through the live list, matched by id, because the loop reads a copy.
        for (Timer& live : s.timers)
            if (live.id == t.id) live.next_ms = now + t.period_ms;
        if (s.timer != nullptr) s.timer->on_timer(s.plugin, t.id);
    }
    if (s.callback_requested) {
        // The mark is cleared before the callback, so a request made during on_main_thread waits
        // for the next pump.
        s.callback_requested = false;
        s.plugin->on_main_thread(s.plugin);
    }
    // flush() clears the mark itself, except while the instance is active.
    if (s.flush_requested) s.flush();
}

std::uint32_t Instance::next_timer_ms(std::uint32_t cap) const {
    const double now = now_ms();
    // Starts at the cap, so with no timers the cap is returned, and an overdue timer gives 0. For
    // example, a timer due in 2.3 ms gives 3.
    double wait = cap;
    for (const Timer& t : impl_->timers) wait = std::min(wait, std::max(0.0, t.next_ms - now));
    // Rounded up: a wait cut down to 0 ms would spin on poll() until the timer is due.
    return static_cast<std::uint32_t>(std::ceil(wait));
}

// Hands over the collected events and leaves an empty vector in their place.
std::vector<ParamEvent> Instance::take_param_events() { return std::exchange(impl_->events, {}); }

bool Instance::take_state_changed() {
    Impl& s = *impl_;
    bool changed = std::exchange(s.state_changed, false);
    // Parameter changes reach the host through flush or, while blocks run, through their output
    // events: the values themselves tell either way.
    if (s.params != nullptr) {
        const std::uint32_t n = s.params->count(s.plugin);
        // New slots start as NaN, which compares unequal to every value. Each parameter's first
        // read is therefore recorded but, through the isnan check below, does not count as a
        // change.
        s.param_values.resize(n, std::numeric_limits<double>::quiet_NaN());
        for (std::uint32_t i = 0; i < n; ++i) {
            clap_param_info_t info{};
            double value = 0;
            // A parameter whose info or value cannot be read keeps its recorded value and does not
            // count.
            if (!s.params->get_info(s.plugin, i, &info) || !s.params->get_value(s.plugin, info.id, &value)) continue;
            if (value != s.param_values[i]) {
                // A change counts only if an earlier call recorded a value; the first sighting of
                // each index only seeds it. Values are kept by parameter index.
                changed = changed || !std::isnan(s.param_values[i]);
                s.param_values[i] = value;
            }
        }
    }
    return changed;
}

std::expected<std::uint32_t, std::string> Instance::param_id(const std::string& name) const {
    const Impl& s = *impl_;
    if (s.params == nullptr) return std::unexpected(std::string("The plug-in has no parameters"));
    const uint32_t n = s.params->count(s.plugin);
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info_t info{};
        if (!s.params->get_info(s.plugin, i, &info)) continue;
        // A name matches either the display name or the module path, and the first match in index
        // order wins.
        if (name == info.name || name == info.module) return info.id;
    }
    return std::unexpected("No parameter named " + name);
}

std::expected<double, std::string> Instance::param_value(std::uint32_t id) const {
    double value = 0;
    // Any get_value failure, an unknown id included, is reported as a missing parameter.
    if (impl_->params == nullptr || !impl_->params->get_value(impl_->plugin, id, &value))
        return std::unexpected(std::string("No such parameter"));
    return value;
}

std::expected<std::vector<std::uint8_t>, std::string> Instance::save_state() const {
    const Impl& s = *impl_;
    if (s.state == nullptr) return std::unexpected(std::string("The plug-in has no state (clap.state)"));
    std::vector<std::uint8_t> bytes;
    // Each write appends every byte and reports the full size as written, so the plug-in never
    // sees a short write.
    clap_ostream_t out{&bytes, [](const clap_ostream_t* stream, const void* buffer, uint64_t size) -> int64_t {
                           auto* b = static_cast<std::vector<std::uint8_t>*>(stream->ctx);
                           const auto* p = static_cast<const std::uint8_t*>(buffer);
                           b->insert(b->end(), p, p + size);
                           return static_cast<int64_t>(size);
                       }};
    // If the save fails, the bytes written so far are discarded.
    if (!s.state->save(s.plugin, &out)) return std::unexpected(std::string("The plug-in could not save its state"));
    return bytes;
}

std::expected<void, std::string> Instance::load_state(const std::vector<std::uint8_t>& bytes) {
    const Impl& s = *impl_;
    if (s.state == nullptr) return std::unexpected(std::string("The plug-in has no state (clap.state)"));
    // A read position into the caller's bytes, which must outlive the load call.
    struct Cursor {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at;
    } cursor{&bytes, 0};
    clap_istream_t in{&cursor, [](const clap_istream_t* stream, void* buffer, uint64_t size) -> int64_t {
                          auto* c = static_cast<Cursor*>(stream->ctx);
                          // Reads are cut to what is left, so at the end a read returns 0 and the
                          // plug-in sees the end of the stream.
                          const std::size_t n = std::min<std::size_t>(size, c->bytes->size() - c->at);
                          std::memcpy(buffer, c->bytes->data() + c->at, n);
                          c->at += n;
                          return static_cast<int64_t>(n);
                      }};
    if (!s.state->load(s.plugin, &in)) return std::unexpected(std::string("The plug-in refused the saved state"));
    return {};
}

std::expected<void, std::string> Instance::activate(double sample_rate, std::uint32_t max_frames) {
    Impl& s = *impl_;
    // Activating again while active keeps the first sample rate and block size.
    if (s.active) return {};
    // A max_frames of 0 is raised to 1 so the buffer is never empty.
    max_frames = std::max<std::uint32_t>(max_frames, 1);
    s.audio.assign(std::size_t(max_frames) * 2, 0.0f);
    s.channels[0] = s.audio.data();
    s.channels[1] = s.audio.data() + max_frames;
    s.max_frames = max_frames;
    s.steady_time = 0;
    s.flush(); // edits made so far reach the host before the blocks take over
    // The minimum block size passed is 1 frame. A failed activation leaves active false, so
    // process_block does nothing.
    if (!s.plugin->activate(s.plugin, sample_rate, 1, max_frames))
        return std::unexpected(std::string("The plug-in could not be activated"));
    s.active = true;
    return {};
}

void Instance::deactivate() {
    Impl& s = *impl_;
    if (!s.active) return;
    // The blocks have stopped, so this thread stands in for the audio thread to end processing.
    if (s.processing) {
        in_audio_block = true;
        s.plugin->stop_processing(s.plugin);
        in_audio_block = false;
        s.processing = false;
    }
    // active is cleared before the final flush, so that flush now runs and serves any pending
    // request.
    s.plugin->deactivate(s.plugin);
    s.active = false;
    s.flush();
}

void Instance::process_block(std::uint32_t frames, const clap_output_events_t* out) {
    Impl& s = *impl_;
    if (!s.active) return;
    // Marks this thread as the audio thread for thread-check for the whole block, start_processing
    // included.
    in_audio_block = true;
    // start_processing is tried again on each block until the plug-in accepts it; until then,
    // blocks do nothing.
    if (!s.processing) s.processing = s.plugin->start_processing(s.plugin);
    if (s.processing) {
        // In place: the plug-in passes its input through, here silence.
        clap_audio_buffer_t buffer{};
        buffer.data32 = s.channels;
        buffer.channel_count = 2;
        clap_process_t process{};
        process.steady_time = static_cast<int64_t>(s.steady_time);
        // Frames beyond max_frames are dropped. A request for 2048 frames with max_frames 1024
        // processes 1024 and advances steady_time by 1024.
        process.frames_count = std::min(frames, s.max_frames);
        process.audio_inputs = &buffer;
        process.audio_outputs = &buffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &NO_INPUT;
        process.out_events = out;
        s.plugin->process(s.plugin, &process);
        s.steady_time += process.frames_count;
    }
    in_audio_block = false;
}

// The function runs each time the plug-in queries the extension, and its text is kept in
// midi_port_status_text.
void Instance::set_midi_port_status(std::function<std::string()> status) { impl_->midi_port_status = std::move(status); }

std::uint32_t Instance::requested_width() const { return impl_->requested_width; }
std::uint32_t Instance::requested_height() const { return impl_->requested_height; }

std::expected<std::shared_ptr<Library>, std::string> Library::load(const std::string& path) {
    // Built with new because the constructor is private. On every later failure the shared_ptr is
    // dropped, and the destructor releases what was acquired so far.
    std::shared_ptr<Library> lib(new Library());
    // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps the
    // plug-in's symbols out of the global namespace.
    lib->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib->handle_ == nullptr) {
        const char* why = dlerror();
        return std::unexpected("Cannot load " + path + ": " + (why ? why : "unknown error"));
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(lib->handle_, "clap_entry"));
    if (entry == nullptr) return std::unexpected(path + " is not a CLAP plug-in (no clap_entry)");
    if (!clap_version_is_compatible(entry->clap_version)) return std::unexpected(path + ": incompatible CLAP version");
    if (!entry->init(path.c_str())) return std::unexpected(path + ": clap_entry.init failed");
    // entry_ is set only after init succeeds, so the destructor calls deinit only on an
    // initialised entry.
    lib->entry_ = entry;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_count(factory) == 0)
        return std::unexpected(path + ": no plug-in in the factory");
    lib->factory_ = factory;
    // Only the first descriptor is used. Its id names the plug-in that create builds and prefixes
    // the MIDI port status extension's id.
    lib->plugin_id_ = factory->get_plugin_descriptor(factory, 0)->id;
    return lib;
}

Library::~Library() {
    // deinit runs before dlclose, because the entry's code lives in the library.
    if (entry_ != nullptr) static_cast<const clap_plugin_entry_t*>(entry_)->deinit();
    if (handle_ != nullptr) dlclose(handle_);
}

std::expected<std::unique_ptr<Instance>, std::string> Library::create(const std::shared_ptr<Library>& self) {
    auto impl = std::make_unique<Instance::Impl>();
    impl->library = self;
    clap_host_t& host = impl->host;
    host.clap_version = CLAP_VERSION;
    // host_data points at the Impl, which keeps its address when the unique_ptr moves into the
    // Instance, so Impl::of stays valid.
    host.host_data = impl.get();
    host.name = "harmel-standalone";
    host.vendor = "Velto Audio";
    host.url = "";
    host.version = "1";
    host.get_extension = &Instance::Impl::get_extension;
    // Restart and process requests are ignored.
    host.request_restart = [](const clap_host_t*) {};
    host.request_process = [](const clap_host_t*) {};
    host.request_callback = [](const clap_host_t* h) { Instance::Impl::of(h)->callback_requested = true; };
    const auto* factory = static_cast<const clap_plugin_factory_t*>(factory_);
    const clap_plugin_t* plugin = factory->create_plugin(factory, &host, plugin_id_.c_str());
    if (plugin == nullptr) return std::unexpected(std::string("The factory could not create ") + plugin_id_);
    // A plug-in that fails init is destroyed here, because impl does not yet hold it.
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        return std::unexpected(std::string("The plug-in failed to initialise"));
    }
    impl->plugin = plugin;
    // Extensions are queried once, after init. A missing one stays null, and the methods that need
    // it return an error or do nothing.
    impl->gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    impl->params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    impl->state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    impl->timer = static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    return std::unique_ptr<Instance>(new Instance(std::move(impl)));
}

} // namespace clap_standalone
