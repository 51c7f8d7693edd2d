// The plug-in object linked in directly: state validation texts, the editor-to-host path and two
// objects in one process.
#include "editor_bridge.hpp"
#include "harmel_plugin.hpp"
#include "mts_double_control.hpp"
#include "test_env.hpp"
#include "velto_plugin/framework/state_io.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace harmel;
using velto_plugin::framework::HostContext;
using velto_plugin::framework::ParamValue;

namespace {

// Host context that records each parameter call as text, so tests compare the exact sequence.
// Values are printed with four decimals; for example, 0.75 on index 3 gives "set 3 0.7500".
struct RecordingHost final : HostContext {
    std::vector<std::string> calls;
    void begin_set_parameter(std::uint32_t i) override { calls.push_back("begin " + std::to_string(i)); }
    void set_parameter_normalized(std::uint32_t i, double v) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "set %u %.4f", i, v);
        calls.emplace_back(buf);
    }
    void end_set_parameter(std::uint32_t i) override { calls.push_back("end " + std::to_string(i)); }
    // Callbacks are ignored and every resize is refused.
    void request_callback() override {}
    bool request_resize(std::uint32_t, std::uint32_t) override { return false; }
};

// Sends a captured state through encode and decode. The result is dereferenced unchecked, so
// decoding must succeed.
velto_plugin::framework::StateDocument valid_document(HarmelPlugin& plugin) {
    return *velto_plugin::framework::decode_state(
        velto_plugin::framework::encode_state(velto_plugin::framework::capture_state(plugin, "0.5.0-beta.3")));
}

} // namespace

TEST(PluginObject, ValidationNamesTheFirstProblem) {
    HarmelPlugin plugin;
    const auto good = valid_document(plugin);
    ASSERT_TRUE(plugin.validate_state(good));
    struct Case {
        const char* expected;
        std::function<void(velto_plugin::framework::StateDocument&)> edit;
    };
    // Each case breaks one thing in a valid document and names the exact text the first failure
    // must produce.
    const Case cases[] = {
        {"Missing Harmel project", [](auto& d) { d.fields.clear(); }},
        {"Missing or invalid parameter: set_position", [](auto& d) { d.params.erase("set_position"); }},
        {"Parameter out of range: set_position", [](auto& d) { d.params["set_position"] = ParamValue::of_i32(32); }},
        {"Parameter out of range: morph_time", [](auto& d) { d.params["morph_time"] = ParamValue::of_f32(10000.5f); }},
        {"Missing or invalid parameter: reference_frequency", [](auto& d) { d.params["reference_frequency"] = ParamValue::of_i32(440); }},
        {"Parameter out of range: transpose", [](auto& d) { d.params["transpose"] = ParamValue::of_i32(-25); }},
        {"Missing or invalid parameter: mts_enabled", [](auto& d) { d.params["mts_enabled"] = ParamValue::of_i32(1); }},
        {"Project state is too large", [](auto& d) { d.fields[PROJECT_FIELD] = std::string(75497473, ' '); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so edits never accumulate.
        auto doc = good;
        c.edit(doc);
        const auto result = plugin.validate_state(doc);
        // The ASSERT stops at a case that wrongly passes, before error() is read.
        ASSERT_FALSE(result) << c.expected;
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST(PluginObject, ParamsFromTheChunkWinOverTheEmbeddedProject) {
    HarmelPlugin plugin;
    auto doc = valid_document(plugin);
    // Only the params entry changes; the embedded project stays as captured, yet the running
    // snapshot must show 5 with no error.
    doc.params["transpose"] = ParamValue::of_i32(5);
    const auto json = velto_plugin::framework::encode_state(doc);
    ASSERT_TRUE(velto_plugin::framework::apply_state(plugin, json));
    EXPECT_EQ(plugin.shared()->snapshot().parameters.transpose, 5);
    EXPECT_FALSE(plugin.shared()->error().has_value());
}

TEST(PluginObject, EditsTravelAsGesturesAndWaitForAContext) {
    HarmelPlugin plugin;
    auto bridge = std::make_shared<EditorBridge>(plugin.shared(), plugin.harmel_params());
    HostRef host_ref(bridge);
    auto host = std::make_shared<RecordingHost>();

    // Edited before any host is attached, so the request stays pending.
    plugin.shared()->edit_parameter(MTS_ENABLED, 0.0);
    host_ref.request_callback(); // no context yet: nothing taken
    // The pending mask holds one bit per parameter index.
    EXPECT_EQ(plugin.shared()->pending_edit_requests(), 1u << MTS_ENABLED);
    host_ref.attach(host);

    plugin.shared()->edit_parameter(TRANSPOSE, 1.0);
    plugin.shared()->edit_parameter(TRANSPOSE, 12.9); // only the last value is sent
    host_ref.request_callback();
    // The edit pending from before attach and the new one both go out in this one callback, each
    // wrapped in its own begin and end.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"begin 3", "set 3 0.7500", "end 3", "begin 4", "set 4 0.0000", "end 4"}));

    host->calls.clear();
    host_ref.begin_parameter(REFERENCE_FREQUENCY);
    host_ref.begin_parameter(REFERENCE_FREQUENCY);
    plugin.shared()->edit_parameter(REFERENCE_FREQUENCY, 500.0); // clamped into the range
    host_ref.request_callback();
    host_ref.finish_gestures();
    host_ref.finish_gestures();
    // Two begins and two finishes on one parameter must yield one begin and one end. The 500 edit
    // arrives as normalised 1.0, the top of the range.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"begin 2", "set 2 1.0000", "end 2"}));

    // A HostRef with nothing attached must accept both calls without effect.
    HostRef empty;
    empty.request_callback();
    empty.finish_gestures();
}

TEST(PluginObject, SetPositionLabelFollowsTheRunningProject) {
    HarmelPlugin plugin;
    const auto& p = plugin.harmel_params()->set_position;
    // Positions are shown one-based with the running project's set name; slot 4 holds no set.
    EXPECT_EQ(p.text_for(0), "1: 12 EDO");
    EXPECT_EQ(p.text_for(4), "5: Empty");
    EXPECT_EQ(p.value_for("0"), 0.0); // -1 clamped
}

TEST(PluginObject, SecondObjectIsBlockedWhileTheFirstHoldsTheMaster) {
    // Resetting the MTS double first keeps a master left by an earlier test from blocking the
    // first object.
    mts_double::Control mts(MTS_DOUBLE_PATH);
    mts.reset();
    HarmelPlugin first;
    auto status_of = [](HarmelPlugin& p) { return p.shared()->status().status; };
    // One deadline serves both waits, so the whole test polls every 2 ms for at most about two
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (status_of(first) != harmel_core::mts::MasterStatus::Active && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(status_of(first), harmel_core::mts::MasterStatus::Active);
    HarmelPlugin second;
    while (status_of(second) != harmel_core::mts::MasterStatus::Blocked && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(static_cast<int>(status_of(second)), 2);
    // Starting the second object must not take the master from the first, and the two objects must
    // hold separate shared state.
    EXPECT_EQ(status_of(first), harmel_core::mts::MasterStatus::Active);
    EXPECT_NE(first.shared(), second.shared());
}
