// The VST3 half of the move-then-save case (the CLAP half is in edit_path_test.cpp): a state saved right
// after a Set edit moved the active slot, before the host heard of the new position, reopens in a fresh
// instance on the scale that was playing.
#include "probe_plugin.hpp"
#include "test_env.hpp"
#include "velto_plugin/vst3/factory.hpp"
#include "vst3_host.hpp"

#include <travesty/component.h>
#include <travesty/factory.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace probe;

TEST(SavedState, Vst3MovingTheActiveSlotThenSavingReopensOnTheScaleThatPlayed) {
    ASSERT_TRUE(test_host::environment_ready);
    auto** factory = static_cast<v3_plugin_factory**>(velto_plugin::vst3::Factory::create(probe_description));
    v3_tuid class_id;
    std::memcpy(class_id, probe_description.vst3_class_id.data(), sizeof class_id);
    auto create = [&] {
        v3_component** component = nullptr;
        EXPECT_EQ(v3_cpp_obj(factory)->create_instance(factory, class_id, v3_component_iid,
                                                       reinterpret_cast<void**>(&component)),
                  V3_OK);
        EXPECT_EQ(v3_cpp_obj_initialize(component, nullptr), V3_OK);
        return component;
    };
    auto** component = create();
    harmel_core::Shared& shared = *ProbePlugin::last->harmel.shared();
    add_two_scales(shared);
    ASSERT_TRUE(shared.move_slot(0, 2)); // the active scale to the end of the Set
    const std::string played = playing(shared);
    test_host::MemoryStream saved;
    ASSERT_EQ(v3_cpp_obj(component)->get_state(component, saved.get()), V3_OK);

    auto** fresh = create();
    test_host::MemoryStream replay;
    replay.data = saved.data;
    ASSERT_EQ(v3_cpp_obj(fresh)->set_state(fresh, replay.get()), V3_OK);
    EXPECT_EQ(playing(*ProbePlugin::last->harmel.shared()), played);
    EXPECT_EQ(ProbePlugin::last->harmel.shared()->with_session([](auto& s) { return s.engine.name; }),
              played);

    EXPECT_EQ(v3_cpp_obj_terminate(fresh), V3_OK);
    EXPECT_EQ(v3_cpp_obj_terminate(component), V3_OK);
    v3_cpp_obj_unref(fresh);
    v3_cpp_obj_unref(component);
    v3_cpp_obj_unref(factory);
}

} // namespace
