#pragma once
// The plug-in object: shared runtime, parameters, editor state and the runtime thread.

#include "harmel_core/runtime.hpp"
#include "harmel_params.hpp"
#include "velto_plugin/editor_state.hpp"
#include "velto_plugin/framework/plugin.hpp"

#include <memory>
#include <optional>
#include <thread>

namespace harmel {

inline constexpr float EDITOR_WIDTH = 420.0f;
inline constexpr float EDITOR_HEIGHT = 350.0f;

class HarmelPlugin final : public velto_plugin::framework::Plugin {
public:
    // [main] Migration (once per process), runtime, parameters, editor state, runtime thread.
    HarmelPlugin();
    // [main] Stops and joins the runtime thread.
    ~HarmelPlugin() override;

    const std::shared_ptr<harmel_core::Shared>& shared() const { return shared_; }
    const std::shared_ptr<HarmelParams>& harmel_params() const { return params_; }
    const velto_plugin::EditorState& editor_state() const { return editor_state_; }
    // [main] Re-reads the preferences' interface scale into the editor state.
    void refresh_editor_state();
    bool runtime_thread_running() const { return thread_.has_value(); }

    std::span<velto_plugin::framework::Parameter* const> params() override { return params_->param_map(); }
    std::map<std::string, std::string> serialize_fields() override { return params_->serialize_fields(); }
    std::expected<void, std::string> validate_state(const velto_plugin::framework::StateDocument& document) override;
    void deserialize_fields(const std::map<std::string, std::string>& fields) override {
        params_->deserialize_fields(fields);
    }
    // [main] The MIDI tuning output sends the whole table again.
    void activate() override;
    // [audio] The waiting MIDI tuning messages first, then every incoming event in order.
    void process(velto_plugin::framework::EventIo& events) override;
    bool has_editor() const override;
    std::unique_ptr<velto_plugin::framework::Editor>
    create_editor(std::shared_ptr<velto_plugin::framework::HostContext> host) override;
    void editor_size(std::uint32_t& width, std::uint32_t& height) const override;
    std::vector<velto_plugin::framework::NoteName> note_names() override;
    void watch_note_names(std::function<void()> maybe_changed) override;

private:
    std::shared_ptr<harmel_core::Shared> shared_;
    std::shared_ptr<HarmelParams> params_;
    velto_plugin::EditorState editor_state_;
    std::optional<std::thread> thread_;
    // The audio thread's copy of the messages it emits; valid until process() returns.
    harmel_core::midi_tuning::Messages outgoing_;
    // [main] The names last built and the scale they were built for.
    std::optional<harmel_core::ValidatedScale> named_scale_;
    std::vector<velto_plugin::framework::NoteName> names_;
};

// The plug-in's identity and factory hook for the wrapper.
const velto_plugin::framework::Description& description();

} // namespace harmel
