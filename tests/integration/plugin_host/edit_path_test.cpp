// The editor's parameter edits and Set edits as a host lives them, through the product's wrapper with the
// probe editor of probe_plugin.hpp: edits apply in the plug-in at once whatever the host's engine does,
// the host hears of each exactly once at its next flush or block, nothing is lost when the host never
// flushes, and a state saved at any moment reopens on the scale that was playing.
#include "counting_allocator.hpp"
#include "probe_events.hpp"
#include "probe_plugin.hpp"
#include "stereo_block.hpp"
#include "test_env.hpp"
#include "velto_plugin/clap/entry.hpp"
#include "velto_plugin/vst3/factory.hpp"
#include "vst3_handler.hpp"

#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/view.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

namespace {

using namespace probe;
using test_host::Stage;

const clap_plugin_factory_t* clap_factory() {
    return static_cast<const clap_plugin_factory_t*>(
        velto_plugin::clap::entry_get_factory(probe_description, CLAP_PLUGIN_FACTORY_ID));
}

// A CLAP instance of the probe with its editor open, at the given stage of the host's engine.
struct OpenClap {
    explicit OpenClap(Stage run = Stage::Processing)
        : instance(clap_factory(), probe_description.clap_id, host, run) {
        gui = static_cast<const clap_plugin_gui_t*>(
            instance.plugin()->get_extension(instance.plugin(), CLAP_EXT_GUI));
        gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false);
        probe = ProbePlugin::last;
        ref = probe->host_ref();
    }
    ~OpenClap() {
        if (gui) gui->destroy(instance.plugin());
    }
    harmel_core::Shared& shared() { return *probe->harmel.shared(); }
    const HarmelParams& params() { return *probe->harmel.harmel_params(); }
    // What the host receives at its next params.flush().
    std::vector<std::string> flush() {
        test_host::EventList in, out;
        instance.params->flush(instance.plugin(), &in.in, &out.out);
        return describe_all(out);
    }
    // What the host receives at its next params.flush() or block, whichever its engine runs.
    std::vector<std::string> next_flush_or_block(Stage run) {
        test_host::EventList none;
        return run == Stage::Processing ? describe_all(instance.process(none)) : flush();
    }

    test_host::ClapHost host;
    test_host::ClapInstance instance;
    const clap_plugin_gui_t* gui = nullptr;
    ProbePlugin* probe = nullptr;
    HostRef ref;
};

// Waits (bounded) until the runtime thread has applied parameters that satisfy `wanted`.
bool runtime_applies(harmel_core::Shared& shared,
                     const std::function<bool(const harmel_core::Parameters&)>& wanted) {
    for (int i = 0; i < 2000; ++i) {
        if (shared.with_session([&](harmel_core::Session& s) { return wanted(s.engine.parameters); }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Checks that the events for every parameter form whole gestures (no begin inside an open one, no end
// outside one, values only inside one); returns the parameters whose gesture is still open at the end.
std::vector<std::string> open_gestures_after(const std::vector<std::string>& events) {
    std::map<std::string, bool> open;
    for (const std::string& e : events) {
        const auto space = e.find(' ');
        const std::string kind = e.substr(0, space);
        const std::string rest = e.substr(space + 1);
        const std::string param = rest.substr(0, rest.find(' '));
        if (kind == "begin") {
            EXPECT_FALSE(open[param]) << "begin inside an open gesture of " << param;
            open[param] = true;
        } else if (kind == "end") {
            EXPECT_TRUE(open[param]) << "end without a gesture of " << param;
            open[param] = false;
        } else {
            EXPECT_TRUE(open[param]) << "value outside a gesture of " << param;
        }
    }
    std::vector<std::string> still_open;
    for (const auto& [param, is_open] : open)
        if (is_open) still_open.push_back(param);
    return still_open;
}

std::vector<std::string> click(const fw::Parameter& p, const std::string& value) {
    return {"begin " + id(p), "value " + id(p) + " " + value, "end " + id(p)};
}

TEST(EditorEdits, ApplyAtOnceAndReachTheHostOnceWhateverItsEngineDoes) {
    ASSERT_TRUE(test_host::environment_ready);
    for (const Stage run : {Stage::Created, Stage::Activated, Stage::Processing}) {
        SCOPED_TRACE(run == Stage::Created     ? "not activated"
                     : run == Stage::Activated ? "activated, not processing"
                                               : "processing");
        OpenClap clap(run);
        auto& shared = clap.shared();
        const auto& params = clap.params();

        // Transpose typed into the footer: the plug-in and the runtime follow before the host does anything.
        shared.edit_parameter(TRANSPOSE, 7.0);
        clap.ref.request_callback();
        EXPECT_EQ(clap.instance.value(params.transpose.hash()), 7.0);
        EXPECT_TRUE(runtime_applies(shared, [](const auto& p) { return p.transpose == 7; }));
        EXPECT_EQ(clap.host.flush_requests, 3);

        // The power button, then a drag of the reference frequency left open.
        shared.edit_parameter(MTS_ENABLED, 0.0);
        clap.ref.request_callback();
        clap.ref.begin_parameter(REFERENCE_FREQUENCY);
        shared.edit_parameter(REFERENCE_FREQUENCY, 450.0);
        clap.ref.request_callback();
        EXPECT_TRUE(
            runtime_applies(shared, [](const auto& p) { return !p.enabled && p.reference == 450.0; }));

        std::vector<std::string> expected = click(params.transpose, "7.000000");
        for (const auto& e : click(params.mts_enabled, "0.000000"))
            expected.push_back(e);
        expected.push_back("begin " + id(params.reference_frequency));
        expected.push_back("value " + id(params.reference_frequency) + " 450.000000");
        EXPECT_EQ(clap.next_flush_or_block(run), expected);
        EXPECT_TRUE(clap.next_flush_or_block(run).empty()); // exactly once

        clap.ref.finish_gestures();
        EXPECT_EQ(clap.next_flush_or_block(run),
                  (std::vector<std::string>{"end " + id(params.reference_frequency)}));
        EXPECT_TRUE(clap.next_flush_or_block(run).empty());
    }
}

TEST(EditorEdits, AFloodWithNoFlushLosesNoValueAndNoGestureEnd) {
    ASSERT_TRUE(test_host::environment_ready);
    OpenClap clap(Stage::Activated); // an idle track: the host neither processes nor flushes
    auto& shared = clap.shared();
    const auto& params = clap.params();

    constexpr int CLICKS = 2000; // three edits each: far more than the queue holds
    for (int i = 0; i < CLICKS; ++i) {
        shared.edit_parameter(MTS_ENABLED, i % 2);
        clap.ref.request_callback();
    }
    clap.ref.begin_parameter(TRANSPOSE);
    for (int v = -24; v <= 24; ++v) {
        shared.edit_parameter(TRANSPOSE, v);
        clap.ref.request_callback();
    }
    clap.ref.finish_gestures();
    clap.ref.begin_parameter(REFERENCE_FREQUENCY);
    shared.edit_parameter(REFERENCE_FREQUENCY, 466.0);
    clap.ref.request_callback(); // the pointer is still down when the host finally flushes

    EXPECT_EQ(params.mts_enabled.plain(), 1.0);
    EXPECT_EQ(params.transpose.plain(), 24.0);
    const std::vector<std::string> events = clap.flush();
    // The edits that fit come exactly as made ...
    ASSERT_GT(events.size(), 900u);
    for (std::size_t i = 0; i < 900; ++i)
        EXPECT_EQ(events[i], click(params.mts_enabled, i / 3 % 2 ? "1.000000" : "0.000000")[i % 3]) << i;
    // ... the rest folded: whole gestures, the newest values, only the held drag still open.
    EXPECT_EQ(open_gestures_after(events), (std::vector<std::string>{id(params.reference_frequency)}));
    auto last_value = [&](const fw::Parameter& p) {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->starts_with("value " + id(p) + " ")) return *it;
        return std::string("none");
    };
    EXPECT_EQ(last_value(params.mts_enabled), "value " + id(params.mts_enabled) + " 1.000000");
    EXPECT_EQ(last_value(params.transpose), "value " + id(params.transpose) + " 24.000000");
    EXPECT_EQ(last_value(params.reference_frequency),
              "value " + id(params.reference_frequency) + " 466.000000");

    EXPECT_TRUE(clap.flush().empty());
    clap.ref.finish_gestures();
    EXPECT_EQ(clap.flush(), (std::vector<std::string>{"end " + id(params.reference_frequency)}));
    // Caught up: edits go out in order again.
    shared.edit_parameter(MTS_ENABLED, 0.0);
    clap.ref.request_callback();
    EXPECT_EQ(clap.flush(), click(params.mts_enabled, "0.000000"));
}

TEST(EditorEdits, ClosingTheEditorEndsAGestureLeftOpen) {
    ASSERT_TRUE(test_host::environment_ready);
    {
        OpenClap clap(Stage::Activated);
        const auto& params = clap.params();
        clap.ref.begin_parameter(TRANSPOSE);
        clap.shared().edit_parameter(TRANSPOSE, 5.0);
        clap.ref.request_callback();
        clap.gui->destroy(clap.instance.plugin()); // closed mid-drag
        clap.gui = nullptr;
        EXPECT_EQ(clap.flush(), (std::vector<std::string>{"begin " + id(params.transpose),
                                                          "value " + id(params.transpose) + " 5.000000",
                                                          "end " + id(params.transpose)}));
    }
    {
        auto** factory =
            static_cast<v3_plugin_factory**>(velto_plugin::vst3::Factory::create(probe_description));
        v3_tuid class_id;
        std::memcpy(class_id, probe_description.vst3_class_id.data(), sizeof class_id);
        v3_edit_controller** controller = nullptr;
        ASSERT_EQ(v3_cpp_obj(factory)->create_instance(factory, class_id, v3_edit_controller_iid,
                                                       reinterpret_cast<void**>(&controller)),
                  V3_OK);
        test_host::ComponentHandler handler;
        v3_cpp_obj(controller)->set_component_handler(controller, handler.get());
        auto** view = v3_cpp_obj(controller)->create_view(controller, "editor");
        int parent_window = 0;
        ASSERT_EQ(v3_cpp_obj(view)->attached(view, &parent_window, V3_VIEW_PLATFORM_TYPE_X11), V3_OK);
        HostRef ref = ProbePlugin::last->host_ref();
        const auto& params = *ProbePlugin::last->harmel.harmel_params();
        ref.begin_parameter(MORPH_TIME);
        ProbePlugin::last->harmel.shared()->edit_parameter(MORPH_TIME, 2500.0);
        ref.request_callback();
        EXPECT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
        EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin " + id(params.morph_time),
                                                           "perform " + id(params.morph_time) + " 0.250000",
                                                           "end " + id(params.morph_time)}));
        v3_cpp_obj_unref(view);
        v3_cpp_obj_unref(controller);
        v3_cpp_obj_unref(factory);
    }
}

TEST(EditorEdits, BlocksThatSendQueuedAndFoldedEditsAllocateNothing) {
    ASSERT_TRUE(test_host::environment_ready);
    OpenClap clap(Stage::Processing);
    auto& shared = clap.shared();
    test_host::EventList none;
    test_host::StereoBlock block(none);
    clap.instance.plugin()->process(clap.instance.plugin(), &block.proc); // first block outside the count
    long allocations = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 700; ++i) { // past the ring's size: the last ones are folded
            shared.edit_parameter(MTS_ENABLED, i % 2);
            clap.ref.request_callback();
        }
        counting_allocator::start();
        for (int i = 0; i < 10; ++i)
            clap.instance.plugin()->process(clap.instance.plugin(), &block.proc);
        allocations += counting_allocator::stop();
    }
    EXPECT_EQ(allocations, 0);
}

// Set edits that move the active scale to another slot, each saved before the host has flushed or
// processed anything: a fresh instance loading that state plays the same scale.
TEST(SavedState, ClapSetEditsThenSavingReopensOnTheScaleThatPlayed) {
    ASSERT_TRUE(test_host::environment_ready);
    struct SetEdit {
        const char* what;
        std::function<bool(harmel_core::Shared&)> edit;
        double position;
    };
    const SetEdit edits[] = {
        {"move the active slot to the end", [](auto& shared) { return shared.move_slot(0, 2).has_value(); },
         2},
        {"clear the active slot", [](auto& shared) { return shared.clear(0).has_value(); }, 1},
    };
    for (const SetEdit& set_edit : edits) {
        SCOPED_TRACE(set_edit.what);
        OpenClap clap(Stage::Activated);
        add_two_scales(clap.shared());
        ASSERT_TRUE(set_edit.edit(clap.shared()));
        const std::string played = playing(clap.shared());
        EXPECT_EQ(clap.instance.value(clap.params().set_position.hash()), set_edit.position);
        const std::string saved = clap.instance.save();

        test_host::ClapHost host;
        test_host::ClapInstance fresh(clap_factory(), probe_description.clap_id, host, Stage::Activated);
        ASSERT_TRUE(fresh.load(saved));
        harmel_core::Shared& reopened = *ProbePlugin::last->harmel.shared();
        EXPECT_EQ(playing(reopened), played);
        EXPECT_EQ(reopened.with_session([](auto& s) { return s.engine.name; }), played);

        // The host still hears of the new position once, when it flushes.
        clap.ref.request_callback();
        EXPECT_EQ(clap.flush(), click(clap.params().set_position, std::to_string(set_edit.position)));
    }
}

} // namespace
