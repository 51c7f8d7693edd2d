// Editor edits arriving at the host, end to end: HostRef -> EditorBridge -> the wrapper's host context
// -> CLAP output events (from process() and from params.flush()) and VST3 component-handler calls.
//
// The editor window itself needs X11 and keeps its HostRef private, so this test links the product's
// wrapper and plug-in object directly and gives them a probe in place of the editor (probe_plugin.hpp).
#include "probe_events.hpp"
#include "probe_plugin.hpp"
#include "test_env.hpp"
#include "velto_plugin/clap/entry.hpp"
#include "velto_plugin/vst3/factory.hpp"
#include "vst3_handler.hpp"

#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/view.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace harmel;
namespace fw = velto_plugin::framework;

namespace {

using namespace probe;

// Set edits as the editor makes them, each followed by the editor's request_callback: a successful
// change of the project marks the host's state dirty once; refused or empty edits and parameter edits
// (which the host sees for itself) do not.
void expect_one_dirty_mark_per_set_edit(HostRef& ref, harmel_core::Shared& shared, const std::function<int()>& marks) {
    harmel_core::Preset other_preset = harmel_core::default_scale().preset();
    other_preset.display_name = "Other";
    const auto other = harmel_core::ValidatedScale::create(other_preset);
    ASSERT_TRUE(other);
    struct Step {
        const char* what;
        std::function<void()> edit;
        int marks;
    };
    std::size_t other_at = 0;
    const std::vector<Step> steps{
        {"nothing edited", [] {}, 0},
        {"add a scale", [&] { ASSERT_TRUE(shared.append_prepared(harmel_core::default_scale())); }, 1},
        {"a later tick", [] {}, 0},
        {"a parameter edit", [&] { shared.edit_parameter(TRANSPOSE, 3.0); }, 0},
        {"add another", [&] {
             auto at = shared.append_prepared(*other);
             ASSERT_TRUE(at);
             other_at = *at;
         }, 1},
        {"replace with the same scale", [&] { ASSERT_TRUE(shared.assign_prepared(other_at, *other)); }, 0},
        {"replace", [&] { ASSERT_TRUE(shared.assign_prepared(other_at, harmel_core::default_scale())); }, 1},
        {"move", [&] { ASSERT_TRUE(shared.move_slot(other_at, 0)); }, 1},
        {"a refused move", [&] { ASSERT_FALSE(shared.move_slot(40, 0)); }, 0},
        {"undo", [&] { ASSERT_TRUE(shared.undo_edit(false)); }, 1},
        {"redo", [&] { ASSERT_TRUE(shared.undo_edit(true)); }, 1},
        {"clear a slot", [&] { ASSERT_TRUE(shared.clear(1)); }, 1},
        {"clear the Set", [&] { ASSERT_TRUE(shared.clear_scale_set()); }, 1},
        {"enable the Set", [&] { shared.enable_scale_set(); }, 1},
        {"enable it again", [&] { shared.enable_scale_set(); }, 0},
    };
    for (const Step& step : steps) {
        const int before = marks();
        step.edit();
        ref.request_callback();
        ref.request_callback(); // the editor may call again in the same frame
        EXPECT_EQ(marks() - before, step.marks) << step.what;
    }
}

} // namespace

TEST(EditorGestures, ClapHostReceivesGestureAndValueEventsFromProcessAndFlush) {
    ASSERT_TRUE(test_host::environment_ready);
    const auto* factory = static_cast<const clap_plugin_factory_t*>(
        velto_plugin::clap::entry_get_factory(probe_description, CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    test_host::ClapHost host;
    test_host::ClapInstance instance(factory, probe_description.clap_id, host);
    ASSERT_NE(instance.plugin(), nullptr);
    const auto* gui = static_cast<const clap_plugin_gui_t*>(instance.plugin()->get_extension(instance.plugin(), CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false));
    ProbePlugin& probe = *ProbePlugin::last;
    ASSERT_NE(probe.context, nullptr);
    HostRef ref = probe.host_ref();
    auto& shared = *probe.harmel.shared();
    const auto& params = *probe.harmel.harmel_params();

    // A click while the host is processing: one complete edit, emitted by the next block.
    shared.edit_parameter(MTS_ENABLED, 0.0);
    ref.request_callback();
    test_host::EventList none;
    EXPECT_EQ(describe_all(instance.process(none)),
              (std::vector<std::string>{"begin " + id(params.mts_enabled), "value " + id(params.mts_enabled) + " 0.000000",
                                        "end " + id(params.mts_enabled)}));
    EXPECT_EQ(params.mts_enabled.plain(), 0.0);
    EXPECT_EQ(host.flush_requests, 3); // begin, value and end each ask, processing or not

    // A drag: begin once, values inside the open edit, the end after the pointer is released.
    ref.begin_parameter(TRANSPOSE);
    ref.begin_parameter(TRANSPOSE);
    shared.edit_parameter(TRANSPOSE, 5.0);
    ref.request_callback();
    shared.edit_parameter(TRANSPOSE, 7.0);
    ref.request_callback();
    EXPECT_EQ(describe_all(instance.process(none)),
              (std::vector<std::string>{"begin " + id(params.transpose), "value " + id(params.transpose) + " 5.000000",
                                        "value " + id(params.transpose) + " 7.000000"}));
    ref.finish_gestures();
    ref.finish_gestures();
    EXPECT_EQ(describe_all(instance.process(none)), (std::vector<std::string>{"end " + id(params.transpose)}));
    EXPECT_EQ(params.transpose.plain(), 7.0);
    EXPECT_TRUE(instance.process(none).events.empty());

    // Outside processing the host receives the events from params.flush().
    instance.plugin()->stop_processing(instance.plugin());
    const int asked = host.flush_requests;
    shared.edit_parameter(REFERENCE_FREQUENCY, 432.0);
    ref.request_callback();
    EXPECT_EQ(host.flush_requests - asked, 3);
    test_host::EventList in, out;
    instance.params->flush(instance.plugin(), &in.in, &out.out);
    EXPECT_EQ(describe_all(out), (std::vector<std::string>{"begin " + id(params.reference_frequency),
                                                           "value " + id(params.reference_frequency) + " 432.000000",
                                                           "end " + id(params.reference_frequency)}));
    EXPECT_EQ(params.reference_frequency.plain(), 432.0);
    instance.plugin()->start_processing(instance.plugin());

    // Once the window is gone, late edits through the old context reach nobody.
    gui->destroy(instance.plugin());
    shared.edit_parameter(TRANSPOSE, 1.0);
    ref.request_callback();
    EXPECT_TRUE(instance.process(none).events.empty());
}

TEST(EditorGestures, Vst3HostReceivesBeginPerformEndThroughTheComponentHandler) {
    ASSERT_TRUE(test_host::environment_ready);
    auto** factory = static_cast<v3_plugin_factory**>(velto_plugin::vst3::Factory::create(probe_description));
    v3_tuid class_id;
    std::memcpy(class_id, probe_description.vst3_class_id.data(), sizeof class_id);
    v3_edit_controller** controller = nullptr;
    ASSERT_EQ(v3_cpp_obj(factory)->create_instance(factory, class_id, v3_edit_controller_iid, reinterpret_cast<void**>(&controller)),
              V3_OK);
    test_host::ComponentHandler handler;
    ASSERT_EQ(v3_cpp_obj(controller)->set_component_handler(controller, handler.get()), V3_OK);
    auto** view = v3_cpp_obj(controller)->create_view(controller, "editor");
    ASSERT_NE(view, nullptr);
    int parent_window = 0; // any non-null handle: the probe's window never touches it
    ASSERT_EQ(v3_cpp_obj(view)->attached(view, &parent_window, V3_VIEW_PLATFORM_TYPE_X11), V3_OK);
    ProbePlugin& probe = *ProbePlugin::last;
    ASSERT_NE(probe.context, nullptr);
    HostRef ref = probe.host_ref();
    auto& shared = *probe.harmel.shared();
    const auto& params = *probe.harmel.harmel_params();

    // A click on the power button, then a drag of the morph time.
    shared.edit_parameter(MTS_ENABLED, 0.0);
    ref.request_callback();
    ref.begin_parameter(MORPH_TIME);
    shared.edit_parameter(MORPH_TIME, 2500.0);
    ref.request_callback();
    shared.edit_parameter(MORPH_TIME, 5000.0);
    ref.request_callback();
    ref.finish_gestures();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{
                                 "begin " + id(params.mts_enabled), "perform " + id(params.mts_enabled) + " 0.000000",
                                 "end " + id(params.mts_enabled), "begin " + id(params.morph_time),
                                 "perform " + id(params.morph_time) + " 0.250000",
                                 "perform " + id(params.morph_time) + " 0.500000", "end " + id(params.morph_time)}));
    // The edit reached the shared parameter, so the controller and the processor agree.
    EXPECT_EQ(params.morph_time.plain(), 5000.0);
    EXPECT_EQ(v3_cpp_obj(controller)->get_parameter_normalised(controller, params.morph_time.hash()), 0.5);

    EXPECT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
    v3_cpp_obj_unref(view);
    v3_cpp_obj_unref(controller);
    v3_cpp_obj_unref(factory);
}

TEST(EditorSetEdits, ClapHostIsToldItsStateIsDirty) {
    ASSERT_TRUE(test_host::environment_ready);
    const auto* factory = static_cast<const clap_plugin_factory_t*>(
        velto_plugin::clap::entry_get_factory(probe_description, CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    test_host::ClapHost host;
    test_host::ClapInstance instance(factory, probe_description.clap_id, host);
    ASSERT_NE(instance.plugin(), nullptr);
    const auto* gui = static_cast<const clap_plugin_gui_t*>(instance.plugin()->get_extension(instance.plugin(), CLAP_EXT_GUI));
    ASSERT_TRUE(gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false));
    HostRef ref = ProbePlugin::last->host_ref();
    expect_one_dirty_mark_per_set_edit(ref, *ProbePlugin::last->harmel.shared(), [&] { return host.dirty_marks; });
    gui->destroy(instance.plugin());
}

TEST(EditorSetEdits, Vst3HostIsToldThroughComponentHandler2WhenItOffersIt) {
    ASSERT_TRUE(test_host::environment_ready);
    auto** factory = static_cast<v3_plugin_factory**>(velto_plugin::vst3::Factory::create(probe_description));
    v3_tuid class_id;
    std::memcpy(class_id, probe_description.vst3_class_id.data(), sizeof class_id);
    for (const bool offers_handler2 : {true, false}) {
        SCOPED_TRACE(offers_handler2 ? "IComponentHandler2" : "IComponentHandler only");
        v3_edit_controller** controller = nullptr;
        ASSERT_EQ(v3_cpp_obj(factory)->create_instance(factory, class_id, v3_edit_controller_iid, reinterpret_cast<void**>(&controller)),
                  V3_OK);
        test_host::ComponentHandler handler(offers_handler2);
        ASSERT_EQ(v3_cpp_obj(controller)->set_component_handler(controller, handler.get()), V3_OK);
        auto** view = v3_cpp_obj(controller)->create_view(controller, "editor");
        ASSERT_NE(view, nullptr);
        int parent_window = 0;
        ASSERT_EQ(v3_cpp_obj(view)->attached(view, &parent_window, V3_VIEW_PLATFORM_TYPE_X11), V3_OK);
        HostRef ref = ProbePlugin::last->host_ref();
        auto& shared = *ProbePlugin::last->harmel.shared();
        if (offers_handler2) {
            expect_one_dirty_mark_per_set_edit(ref, shared, [&] {
                return static_cast<int>(std::count(handler.calls.begin(), handler.calls.end(), "dirty 1"));
            });
        } else {
            ASSERT_TRUE(shared.append_prepared(harmel_core::default_scale()));
            ref.request_callback();
        }
        // Only set_dirty(true) and parameter edits reach the host: no restart stands in for "dirty".
        for (const auto& call : handler.calls) {
            EXPECT_TRUE(call == "dirty 1" || call.starts_with("begin ") || call.starts_with("perform ") ||
                        call.starts_with("end "))
                << call;
        }
        if (!offers_handler2) {
            EXPECT_TRUE(handler.calls.empty());
        }
        EXPECT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
        v3_cpp_obj_unref(view);
        v3_cpp_obj_unref(controller);
    }
    v3_cpp_obj_unref(factory);
}
