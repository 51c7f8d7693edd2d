/*
 * Implements the plug-in object on top of the shared runtime. Construction migrates user storage
 * when the library is built in, creates the runtime and its parameters, sizes the editor from the
 * stored interface scale and starts the runtime thread. The audio callback emits the MIDI tuning
 * output's waiting SysEx before forwarding the incoming events. Note names are cached per shown
 * scale. Destruction stops and joins the thread before dropping the note-name watcher.
 */
#include "harmel_plugin.hpp"

#include "editor_entry.hpp"
#include "note_names.hpp"
#include "state_validation.hpp"

#if HARMEL_WITH_LIBRARY
#include "library/migration.hpp"
#include "library/preferences.hpp"
#endif

namespace harmel {

using velto_plugin::framework::StateDocument;

namespace {

// The interface scale stored in the preferences, or 1.0 where they cannot be read.
float preferred_interface_scale() {
#if HARMEL_WITH_LIBRARY
    using harmel::preferences::Preferences;
    // Any load failure falls back to the default view scale. Snapping keeps the editor at one of
    // the ZOOM_STEPS even for an off-step stored value; for example, 1.1 becomes 1.0.
    const auto prefs = Preferences::load_from(harmel::preferences::preferences_path());
    const double scale = prefs ? prefs->view.scale : Preferences::defaults().view.scale;
    return static_cast<float>(harmel::preferences::snap_zoom(scale));
#else
    return 1.0f;
#endif
}

} // namespace

HarmelPlugin::HarmelPlugin() {
#if HARMEL_WITH_LIBRARY
    harmel::migration::migrate_user_storage();
#endif
    shared_ = harmel_core::Shared::create();
    params_ = std::make_shared<HarmelParams>(shared_);
    editor_state_ = velto_plugin::editor_state(EDITOR_WIDTH, EDITOR_HEIGHT, preferred_interface_scale());
    // A failed start leaves thread_ empty, which runtime_thread_running reports, and puts the
    // reason in the error slot.
    auto thread = harmel_core::Shared::start(shared_);
    if (thread) thread_.emplace(std::move(*thread));
    else shared_->set_error(thread.error());
}

HarmelPlugin::~HarmelPlugin() {
    // The stop request comes before the join, so the thread has been told to end before this waits
    // on it.
    shared_->request_stop();
    if (thread_ && thread_->joinable()) thread_->join();
    // Clearing the watcher last means the host's callback is no longer held once the plug-in is
    // gone.
    shared_->watch_shown_scale({});
}

void HarmelPlugin::refresh_editor_state() {
    editor_state_ = velto_plugin::editor_state(EDITOR_WIDTH, EDITOR_HEIGHT, preferred_interface_scale());
}

std::expected<void, std::string> HarmelPlugin::validate_state(const StateDocument& document) {
    return validate_state_document(document);
}

void HarmelPlugin::activate() { shared_->midi_output().request_full_send(); }

void HarmelPlugin::process(velto_plugin::framework::EventIo& events) {
    if (shared_->midi_output().take(outgoing_))
        for (std::size_t i = 0; i < outgoing_.count; ++i) events.emit_sysex(0, outgoing_.message(i));
    const std::uint32_t n = events.count();
    for (std::uint32_t i = 0; i < n; ++i) events.forward(i);
}

bool HarmelPlugin::has_editor() const {
#if HARMEL_WITH_EDITOR
    return true;
#else
    return false;
#endif
}

std::unique_ptr<velto_plugin::framework::Editor>
HarmelPlugin::create_editor(std::shared_ptr<velto_plugin::framework::HostContext> host) {
#if HARMEL_WITH_EDITOR
    // Re-reading the preferences here lets a zoom changed since construction size the new window.
    refresh_editor_state();
    return harmel::create_editor(*this, std::move(host));
#else
    (void)host;
    return nullptr;
#endif
}

std::vector<velto_plugin::framework::NoteName> HarmelPlugin::note_names() {
    const auto shown = shared_->shown_scale();
    if (!shown) {
        named_scale_.reset();
        names_.clear();
    } else if (!named_scale_ || !named_scale_->same_handle(*shown)) {
        names_ = scale_note_names(*shown);
        named_scale_ = shown;
    }
    return names_;
}

void HarmelPlugin::watch_note_names(std::function<void()> maybe_changed) {
    shared_->watch_shown_scale(std::move(maybe_changed));
}

void HarmelPlugin::editor_size(std::uint32_t& width, std::uint32_t& height) const {
    width = editor_state_.physical_width();
    height = editor_state_.physical_height();
}

} // namespace harmel
