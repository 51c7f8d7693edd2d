// Note names for a host's piano roll (CLAP note-name) through the product's wrapper and the real plug-in
// object (the probe of probe_plugin.hpp): one name per mapped key of the active scale, and the host told
// on its main thread when the active scale changes.
#include "probe_events.hpp"
#include "probe_plugin.hpp"
#include "test_env.hpp"
#include "velto_plugin/clap/entry.hpp"
#include "velto_plugin/clap/note_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

namespace {

using namespace probe;
using test_host::Stage;

struct NamedInstance {
    NamedInstance() {
        host_names.changed = [](const clap_host_t* h) {
            static_cast<test_host::ClapHost*>(h->host_data)->note_names_changed++;
        };
        host.note_name = &host_names;
        instance.emplace(static_cast<const clap_plugin_factory_t*>(velto_plugin::clap::entry_get_factory(
                             probe_description, CLAP_PLUGIN_FACTORY_ID)),
                         probe_description.clap_id, host, Stage::Activated);
        names = static_cast<const clap_plugin_note_name_t*>(
            instance->plugin()->get_extension(instance->plugin(), CLAP_EXT_NOTE_NAME));
        shared = ProbePlugin::last->harmel.shared().get();
    }
    // What the host reads: key -> name, checking the fields every name shares.
    std::map<int, std::string> read() const {
        std::map<int, std::string> out;
        const uint32_t count = names->count(instance->plugin());
        for (uint32_t i = 0; i < count; ++i) {
            clap_note_name_t n{};
            EXPECT_TRUE(names->get(instance->plugin(), i, &n));
            EXPECT_EQ(n.port, -1);
            EXPECT_EQ(n.channel, -1);
            EXPECT_FALSE(out.contains(n.key)) << n.key;
            out[n.key] = n.name;
        }
        clap_note_name_t beyond{};
        EXPECT_FALSE(names->get(instance->plugin(), count, &beyond));
        return out;
    }
    // Waits (bounded) until the runtime thread asked for a main-thread callback, then gives it.
    bool main_thread_callback_after(int requests_before) {
        for (int i = 0; i < 2000 && host.callback_requests == requests_before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (host.callback_requests == requests_before) return false;
        instance->plugin()->on_main_thread(instance->plugin());
        return true;
    }

    test_host::ClapHost host;
    clap_host_note_name_t host_names{};
    std::optional<test_host::ClapInstance> instance;
    const clap_plugin_note_name_t* names = nullptr;
    harmel_core::Shared* shared = nullptr;
};

harmel_core::ValidatedScale scale(const char* name, std::string scl,
                                  std::optional<std::string> kbm = std::nullopt) {
    harmel_core::Preset preset;
    preset.display_name = name;
    preset.scl_text = std::move(scl);
    preset.kbm_text = std::move(kbm);
    auto validated = harmel_core::ValidatedScale::create(preset);
    EXPECT_TRUE(validated) << (validated ? "" : validated.error());
    return *validated;
}

const char* const JUST_MAJOR =
    "! just major\nJust major\n 7\n!\n 9/8\n 5/4\n 4/3\n 701.955\n 5/3\n 15/8\n 2\n";

TEST(NoteNames, OnePerKeyOfTheActiveScaleWrittenAsTheScaleWritesIt) {
    ASSERT_TRUE(test_host::environment_ready);
    NamedInstance named;
    ASSERT_NE(named.names, nullptr);

    // The default Set: 12 EDO, written in cents, root on key 60.
    auto names = named.read();
    EXPECT_EQ(names.size(), 128u);
    const std::map<int, std::string> edo{{60, "1 \u00B7 0.0\u00A2"},     {61, "2 \u00B7 100.0\u00A2"},
                                         {59, "12 \u00B7 1100.0\u00A2"}, {72, "1 \u00B7 0.0\u00A2"},
                                         {0, "1 \u00B7 0.0\u00A2"},      {127, "8 \u00B7 700.0\u00A2"}};
    for (const auto& [key, name] : edo)
        EXPECT_EQ(names[key], name) << key;

    // A ratio scale with one tone in cents, in the active slot.
    ASSERT_TRUE(named.shared->assign_prepared(0, scale("Just major", JUST_MAJOR)));
    names = named.read();
    EXPECT_EQ(names.size(), 128u);
    const std::map<int, std::string> just{
        {60, "1 \u00B7 1/1"},  {61, "2 \u00B7 9/8"}, {62, "3 \u00B7 5/4"},  {64, "5 \u00B7 702.0\u00A2"},
        {66, "7 \u00B7 15/8"}, {67, "1 \u00B7 1/1"}, {59, "7 \u00B7 15/8"}, {53, "1 \u00B7 1/1"}};
    for (const auto& [key, name] : just)
        EXPECT_EQ(names[key], name) << key;

    // Five notes on the black keys: the white keys are unmapped and get no name.
    const char* const black_keys = "12\n0\n127\n61\n61\n277.1826\n5\n0\nx\n1\nx\nx\n2\nx\n3\nx\n4\nx\nx\n";
    ASSERT_TRUE(named.shared->assign_prepared(
        0,
        scale("Slendro", "! slendro\nSlendro\n 5\n!\n 240.0\n 480.0\n 720.0\n 960.0\n 2/1\n", black_keys)));
    names = named.read();
    std::size_t black = 0;
    for (int key = 0; key < 128; ++key) {
        const int step = ((key - 61) % 12 + 12) % 12; // keys above the root C#
        const bool is_black = step == 0 || step == 2 || step == 5 || step == 7 || step == 9;
        black += is_black ? 1 : 0;
        EXPECT_EQ(names.contains(key), is_black) << key;
    }
    EXPECT_EQ(names.size(), black);
    const std::map<int, std::string> slendro{{61, "1 \u00B7 1/1"},
                                             {63, "2 \u00B7 240.0\u00A2"},
                                             {70, "5 \u00B7 960.0\u00A2"},
                                             {73, "1 \u00B7 1/1"}};
    for (const auto& [key, name] : slendro)
        EXPECT_EQ(names[key], name) << key;
}

TEST(NoteNames, FollowTheSetPositionAndTellTheHostOnItsMainThread) {
    ASSERT_TRUE(test_host::environment_ready);
    NamedInstance named;
    ASSERT_TRUE(named.shared->assign_prepared(1, scale("Just major", JUST_MAJOR)));
    EXPECT_EQ(named.read()[62], "3 \u00B7 200.0\u00A2");

    // Host automation moves to slot 2 (empty: no names), then to slot 1.
    const clap_id position = named.instance->param_id("Set position");
    struct Step {
        double slot;
        std::size_t count;
        const char* key62;
    };
    for (const Step& step : {Step{2, 0, ""}, Step{1, 128, "3 \u00B7 5/4"}}) {
        SCOPED_TRACE(step.slot);
        const int requests = named.host.callback_requests;
        const int changed = named.host.note_names_changed;
        test_host::EventList in, out;
        in.add(test_host::param_value(0, position, step.slot));
        named.instance->params->flush(named.instance->plugin(), &in.in, &out.out);
        ASSERT_TRUE(named.main_thread_callback_after(requests));
        EXPECT_EQ(named.host.note_names_changed, changed + 1);
        const auto names = named.read();
        EXPECT_EQ(names.size(), step.count);
        if (step.count) {
            EXPECT_EQ(names.at(62), step.key62);
        }
    }

    // A callback with nothing new says nothing.
    const int changed = named.host.note_names_changed;
    named.instance->plugin()->on_main_thread(named.instance->plugin());
    EXPECT_EQ(named.host.note_names_changed, changed);
}

} // namespace
