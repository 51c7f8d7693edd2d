#pragma once
// The real Harmel plug-in object behind the product's wrapper, with only its editor replaced by a probe:
// the probe receives exactly the host context that harmel::create_editor receives when a host opens the
// editor (through the CLAP gui extension or the VST3 plug view), and tests drive a HostRef on it as the
// editor does. Nothing of this probe ships in the plug-in binary.
#include "editor_bridge.hpp"
#include "harmel_plugin.hpp"

#include <clap/ext/gui.h>
#include <clap/ext/params.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace probe {

using namespace harmel;
namespace fw = velto_plugin::framework;

class NullEditor final : public fw::Editor {
public:
    bool attach(std::uintptr_t) override { return true; }
    void size(std::uint32_t& w, std::uint32_t& h) const override {
        w = 420;
        h = 350;
    }
    bool set_size(std::uint32_t, std::uint32_t) override { return false; }
    bool set_host_scale(double) override { return false; }
    void show() override {}
    void hide() override {}
    void idle() override {}
    int connection_fd() const override { return -1; }
};

// The real plug-in object behind the wrapper; only the editor factory is replaced by the probe.
class ProbePlugin final : public fw::Plugin {
public:
    ProbePlugin() { last = this; }
    std::span<fw::Parameter* const> params() override { return harmel.params(); }
    std::map<std::string, std::string> serialize_fields() override { return harmel.serialize_fields(); }
    std::expected<void, std::string> validate_state(const fw::StateDocument& d) override {
        return harmel.validate_state(d);
    }
    void deserialize_fields(const std::map<std::string, std::string>& f) override {
        harmel.deserialize_fields(f);
    }
    void process(fw::EventIo& events) override { harmel.process(events); }
    std::vector<fw::NoteName> note_names() override { return harmel.note_names(); }
    void watch_note_names(std::function<void()> changed) override {
        harmel.watch_note_names(std::move(changed));
    }
    bool has_editor() const override { return true; }
    std::unique_ptr<fw::Editor> create_editor(std::shared_ptr<fw::HostContext> host) override {
        context = std::move(host);
        return std::make_unique<NullEditor>();
    }

    // As the editor does in harmel::create_editor: a bridge on the plug-in, attached to the host context.
    HostRef host_ref() {
        HostRef ref(std::make_shared<EditorBridge>(harmel.shared(), harmel.harmel_params()));
        ref.attach(context);
        return ref;
    }

    HarmelPlugin harmel;
    std::shared_ptr<fw::HostContext> context;
    static inline ProbePlugin* last = nullptr;
};

inline constexpr const char* features[] = {"audio-effect", "utility", "stereo"};
inline constexpr const char* subcategories[] = {"Fx", "Tools"};
inline const fw::Description probe_description{
    .name = "Velto Harmel (gesture probe)",
    .vendor = "Velto Audio",
    .version = "0.5.0-beta.3",
    .url = "https://velto.audio/harmel",
    .email = "",
    .description = "gesture probe",
    .clap_id = "audio.velto.harmel.gesture-probe",
    .clap_features = features,
    .vst3_class_id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
    .vst3_category = "Audio Module Class",
    .vst3_subcategories = subcategories,
    .create = [] { return std::unique_ptr<fw::Plugin>(std::make_unique<ProbePlugin>()); },
};

inline std::string id(const fw::Parameter& p) {
    return std::to_string(p.hash());
}

// Two more scales after the default Set's 12 EDO: "Second" in slot 1, "Third" in slot 2; slot 0 stays active.
inline void add_two_scales(harmel_core::Shared& shared) {
    for (const char* name : {"Second", "Third"}) {
        harmel_core::Preset preset = harmel_core::default_scale().preset();
        preset.display_name = name;
        auto scale = harmel_core::ValidatedScale::create(preset);
        EXPECT_TRUE(scale && shared.append_prepared(*scale));
    }
    EXPECT_EQ(shared.snapshot().parameters.position, 0u);
}

// The display name of the active slot's scale, "Empty" for an empty slot.
inline std::string playing(harmel_core::Shared& shared) {
    const harmel_core::Project now = shared.snapshot();
    const auto& slot = now.slots[now.parameters.position];
    return slot ? slot->display_name : "Empty";
}

} // namespace probe
