// Drives the built Harmel.so through its CLAP entry as a host does.
#include "clap_host.hpp"
#include "library.hpp"
#include "mts_double_control.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

using namespace test_host;

namespace {

// The exact id that every created instance here asks the factory for.
constexpr const char* PLUGIN_ID = "audio.velto.harmel";

struct ClapFixture : ::testing::Test {
    Library library;
    // This initializer reads library. That works because library is declared, and therefore built,
    // before factory.
    const clap_plugin_factory_t* factory = library.clap_factory();
    ClapHost host;
    mts_double::Control mts{MTS_DOUBLE_PATH};
    // Resetting the MTS control before each test keeps tuning published by an earlier test from
    // satisfying this one's checks.
    void SetUp() override { mts.reset(); }
};

// Polls every 2 ms until the condition holds or ms milliseconds pass, then checks once more, so a
// condition that turns true at the deadline still counts.
bool wait_for(const std::function<bool()>& condition, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

} // namespace

TEST_F(ClapFixture, EntryOffersOnlyThePluginFactory) {
    EXPECT_EQ(library.entry->clap_version.major, 1u);
    EXPECT_EQ(library.entry->clap_version.minor, 2u);
    EXPECT_EQ(library.entry->clap_version.revision, 2u);
    ASSERT_NE(factory, nullptr);
    // The id lookup must match whole strings: an extra character, a null id and another factory's
    // id all return null.
    EXPECT_EQ(library.entry->get_factory("clap.plugin-factoryx"), nullptr);
    EXPECT_EQ(library.entry->get_factory(nullptr), nullptr);
    EXPECT_EQ(library.entry->get_factory("clap.preset-discovery-factory/2"), nullptr);
}

TEST_F(ClapFixture, DescriptorCarriesTheIdentity) {
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    // Index 1 is one past the single plug-in, so it must give null.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, PLUGIN_ID);
    EXPECT_STREQ(d->name, "Velto Harmel");
    EXPECT_STREQ(d->vendor, "Velto Audio");
    EXPECT_STREQ(d->version, "0.5.0-beta.3");
    EXPECT_STREQ(d->url, "https://velto.audio/harmel");
    EXPECT_STREQ(d->description, "Microtonal library, project Set and MTS-ESP tuning source");
    std::vector<std::string> features;
    // features is a null-terminated array of C strings.
    for (auto f = d->features; *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "utility", "stereo"}));
}

TEST_F(ClapFixture, CreatePluginChecksTheWholeId) {
    // The rejected ids are one character too long, one too short, empty and null; the trace prints
    // "null" for the null case.
    for (const char* id : {"audio.velto.harmelx", "audio.velto.harme", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(factory->create_plugin(factory, &host.host, id), nullptr) << (id ? id : "null");
    ClapInstance instance(factory, PLUGIN_ID, host);
    ASSERT_NE(instance.plugin(), nullptr);
}

TEST_F(ClapFixture, PortsAndLatency) {
    ClapInstance p(factory, PLUGIN_ID, host);
    for (bool input : {true, false}) {
        ASSERT_EQ(p.audio_ports->count(p.plugin(), input), 1u);
        clap_audio_port_info_t a{};
        ASSERT_TRUE(p.audio_ports->get(p.plugin(), 0, input, &a));
        EXPECT_EQ(a.channel_count, 2u);
        EXPECT_STREQ(a.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE(a.flags & CLAP_AUDIO_PORT_IS_MAIN);
        // Index 1 lies past the single port in each direction.
        EXPECT_FALSE(p.audio_ports->get(p.plugin(), 1, input, &a));

        ASSERT_EQ(p.note_ports->count(p.plugin(), input), 1u);
        clap_note_port_info_t n{};
        ASSERT_TRUE(p.note_ports->get(p.plugin(), 0, input, &n));
        EXPECT_EQ(n.id, 0u);
        EXPECT_STREQ(n.name, input ? "Note Input" : "Note Output");
        EXPECT_EQ(n.supported_dialects, CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
        EXPECT_EQ(n.preferred_dialect, static_cast<uint32_t>(CLAP_NOTE_DIALECT_CLAP));
    }
    EXPECT_EQ(p.latency->get(p.plugin()), 0u);
}

TEST_F(ClapFixture, ParametersAndTheirTexts) {
    ClapInstance p(factory, PLUGIN_ID, host);
    struct Expected {
        const char* name;
        double min, max, def;
        const char* default_text;
        bool stepped;
    };
    const Expected expected[] = {
        {"Set position", 0, 31, 0, "1: 12 EDO", true},
        {"Morph Time", 0, 10000, 0, "0.0 ms", false},
        {"Reference Frequency", 400, 480, 440, "440.000 Hz", false},
        {"Transpose", -24, 24, 0, "+0 st", true},
        {"MTS Master Enabled", 0, 1, 1, "Enabled", true},
    };
    // The infos are checked in index order, so the plug-in must list its parameters in the order
    // of expected.
    ASSERT_EQ(p.params->count(p.plugin()), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(p.params->get_info(p.plugin(), i, &info));
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(info.name, expected[i].name);
        EXPECT_EQ(info.min_value, expected[i].min);
        EXPECT_EQ(info.max_value, expected[i].max);
        EXPECT_EQ(info.default_value, expected[i].def);
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_EQ(bool(info.flags & CLAP_PARAM_IS_STEPPED), expected[i].stepped);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(p.value(info.id), expected[i].def);
        EXPECT_EQ(p.text(info.id, info.default_value), expected[i].default_text);
    }
    const clap_id position = p.param_id("Set position"), morph = p.param_id("Morph Time"),
                  transpose = p.param_id("Transpose"), mts_enabled = p.param_id("MTS Master Enabled");
    // Position texts are 1-based: value 4 shows as slot 5, and a slot holding no scale reads
    // "Empty".
    EXPECT_EQ(p.text(position, 4), "5: Empty");
    EXPECT_EQ(p.text(position, 31), "32: Empty");
    EXPECT_EQ(p.text(morph, 250), "250.0 ms");
    EXPECT_EQ(p.text(transpose, -5), "-5 st");
    EXPECT_EQ(p.text(mts_enabled, 0), "Disabled");

    struct Typed {
        clap_id id;
        const char* text;
        double value; // NaN: refused
    };
    // NaN marks a refusal. Because NaN never equals itself, such cases are detected with isnan
    // rather than compared.
    const double refused = std::nan("");
    // The cases cover these rules. Typed positions are 1-based, so "3" gives value 2. Out-of-range
    // numbers are clamped, so a morph of 1e39 gives 10000 and -1e39 ms gives 0. Text with a
    // different unit, trailing junk, or a bare sign is refused.
    const Typed typed[] = {
        {position, "3", 2}, {position, "3: Pelog", 2}, {position, "  3  ", 2}, {position, "0", 0}, {position, "+", refused},
        {morph, "250 ms", 250}, {morph, "1e3", 1000}, {morph, "441.5Hz", refused},
        {morph, "1e39", 10000}, {morph, "1e-50", 0}, {morph, "-1e39 ms", 0}, {morph, "1e39x", refused},
        {transpose, "+3 st", 3}, {transpose, "-0", 0}, {transpose, "+", refused},
        {mts_enabled, " ON ", 1}, {mts_enabled, " Disabled", 0}, {mts_enabled, "yes", refused},
    };
    for (const Typed& t : typed) {
        // The -99 sentinel makes a success that never writes v fail the comparison.
        double v = -99;
        const bool ok = p.params->text_to_value(p.plugin(), t.id, t.text, &v);
        if (std::isnan(t.value)) EXPECT_FALSE(ok) << t.text;
        else {
            EXPECT_TRUE(ok) << t.text;
            EXPECT_EQ(v, t.value) << t.text;
        }
    }
}

TEST_F(ClapFixture, EveryNoteAndMidiEventComesBackInOrder) {
    ClapInstance p(factory, PLUGIN_ID, host);
    EventList none;
    EXPECT_TRUE(p.process(none).events.empty());
    EXPECT_EQ(p.last_status, CLAP_PROCESS_CONTINUE);
    // Index 17 is any frame in the block. Inputs are filled with 0.25, so an equal output shows
    // the audio passed through unchanged.
    EXPECT_EQ(p.output()[0][17], 0.25f); // audio passes through

    EventList in;
    in.add(note(CLAP_EVENT_NOTE_ON, 3, 60, 0.8));
    in.add(param_value(5, p.param_id("Transpose"), 2));
    in.add(midi(10, 0xB0, 7, 100));
    in.add(note(CLAP_EVENT_NOTE_OFF, 400, 60, 0.0));
    const EventList out = p.process(in);
    // Four events go in; the notes and the MIDI message come back byte for byte in their original
    // order, and the parameter change is not among them.
    ASSERT_EQ(out.events.size(), 3u); // the parameter change is consumed, not echoed
    EXPECT_EQ(out.events[0], in.events[0]);
    EXPECT_EQ(out.events[1], in.events[2]);
    EXPECT_EQ(out.events[2], in.events[3]);
    EXPECT_EQ(p.value(p.param_id("Transpose")), 2);
}

TEST_F(ClapFixture, StateHasTheDocumentLayoutAndRestoresIntoAFreshInstance) {
    std::string saved;
    {
        ClapInstance a(factory, PLUGIN_ID, host);
        const std::string defaults = a.save();
        ASSERT_GE(defaults.size(), 8u);
        const std::string json = defaults.substr(8);
        uint64_t length = 0;
        // Decodes the little-endian u64 prefix, the same framing clap_chunk builds.
        for (int i = 0; i < 8; ++i) length |= uint64_t(static_cast<unsigned char>(defaults[i])) << (8 * i);
        EXPECT_EQ(length, json.size());
        // rfind with position 0 can match only at offset 0, so this checks that the document
        // starts with the default params, keyed alphabetically and tagged by type, followed by the
        // opening of the project field.
        EXPECT_EQ(json.rfind("{\"version\":\"0.5.0-beta.3\",\"params\":{\"morph_time\":{\"f32\":0.0},"
                            "\"mts_enabled\":{\"bool\":true},\"reference_frequency\":{\"f32\":440.0},"
                            "\"set_position\":{\"i32\":0},\"transpose\":{\"i32\":0}},\"fields\":{\"harmel-project-v1\":\"",
                            0),
                  0u)
            << json.substr(0, 300);
        EventList in;
        in.add(param_value(0, a.param_id("Transpose"), 5));
        in.add(param_value(0, a.param_id("Reference Frequency"), 441.5));
        // The parameters change inside a block before saving, so saved differs from the defaults.
        a.process(in);
        saved = a.save();
    }
    ClapInstance b(factory, PLUGIN_ID, host);
    ASSERT_TRUE(b.load(saved));
    EXPECT_EQ(b.value(b.param_id("Transpose")), 5);
    EXPECT_EQ(b.value(b.param_id("Reference Frequency")), 441.5);
    // Saving right after loading reproduces the same bytes, so a load-and-save round trip is
    // stable.
    EXPECT_EQ(b.save(), saved);
    // Loading state makes the plug-in ask the shared host for a parameter rescan.
    EXPECT_GE(host.rescans, 1);
}

TEST_F(ClapFixture, HostileChunksAreRefusedAndChangeNothing) {
    ClapInstance p(factory, PLUGIN_ID, host);
    EventList in;
    in.add(param_value(0, p.param_id("Transpose"), -7));
    p.process(in);
    // before is taken after transpose becomes -7, so a failed load that reset the parameters would
    // make the later saves differ.
    const std::string before = p.save();
    const nlohmann::json doc = nlohmann::json::parse(before.substr(8));

    // Copies the parsed document, applies one edit and reframes it with a correct length, so each
    // case breaks only the part it names.
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json copy = doc;
        edit(copy);
        return clap_chunk(copy.dump());
    };
    std::string announced_too_long = clap_chunk(doc.dump());
    // Raising the lowest length byte by one announces one byte more than actually follows.
    announced_too_long[0] = static_cast<char>(announced_too_long[0] + 1);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty stream", ""},
        {"length cut short", std::string("\x05\x00\x00", 3)},
        {"shorter than announced", announced_too_long},
        {"length 2^64-1", std::string(8, '\xff') + doc.dump()},
        {"not JSON", clap_chunk("{\"params\":")},
        {"params missing", edited([](auto& j) { j.erase("params"); })},
        {"fields missing", edited([](auto& j) { j.erase("fields"); })},
        {"project missing", edited([](auto& j) { j["fields"].erase("harmel-project-v1"); })},
        {"project malformed", edited([](auto& j) { j["fields"]["harmel-project-v1"] = "{"; })},
        {"set_position out of range", edited([](auto& j) { j["params"]["set_position"] = {{"i32", 32}}; })},
        {"mts_enabled of another type", edited([](auto& j) { j["params"]["mts_enabled"] = {{"i32", 1}}; })},
        {"transpose missing", edited([](auto& j) { j["params"].erase("transpose"); })},
        {"morph_time not finite", edited([](auto& j) { j["params"]["morph_time"] = {{"f32", nullptr}}; })},
        {"reference below range", edited([](auto& j) { j["params"]["reference_frequency"] = {{"f32", 399.0}}; })},
    };
    // Each bad chunk must be refused, and the following save must match before byte for byte.
    for (const auto& c : cases) {
        EXPECT_FALSE(p.load(c.bytes)) << c.what;
        EXPECT_EQ(p.save(), before) << c.what;
    }
    // A document without "version" loads normally.
    EXPECT_TRUE(p.load(edited([](auto& j) { j.erase("version"); })));
}

TEST_F(ClapFixture, PublishesAndFollowsAutomationAndState) {
    std::string saved;
    std::array<double, 128> transposed{};
    {
        ClapInstance a(factory, PLUGIN_ID, host);
        // A new instance publishes its default scale name, and key 69 must sound at 440 Hz.
        ASSERT_TRUE(wait_for([&] { return mts.scale_name() == "12 EDO"; })) << mts.scale_name();
        ASSERT_TRUE(wait_for([&] { return std::abs(mts.frequencies()[69] - 440.0) < 1e-6; }));
        EventList in;
        in.add(param_value(0, a.param_id("Transpose"), 3));
        a.process(in);
        // One runtime cycle is 5 ms; allow scheduling slack.
        ASSERT_TRUE(wait_for([&] { return std::abs(mts.frequencies()[69] - 440.0 * std::pow(2.0, 3.0 / 12.0)) < 1e-6; }, 200));
        transposed = mts.frequencies();
        saved = a.save();
    }
    // After the reset, whatever b publishes can come only from the state it loads.
    mts.reset();
    ClapInstance b(factory, PLUGIN_ID, host);
    ASSERT_TRUE(b.load(saved));
    // The whole 128-entry table must match exactly, not just key 69.
    ASSERT_TRUE(wait_for([&] { return mts.published() && mts.frequencies() == transposed; }));
}

TEST_F(ClapFixture, TwoInstancesAreIndependent) {
    ClapInstance a(factory, PLUGIN_ID, host);
    ClapInstance b(factory, PLUGIN_ID, host);
    EventList in;
    in.add(param_value(0, a.param_id("Transpose"), 4));
    a.process(in);
    EXPECT_EQ(a.value(a.param_id("Transpose")), 4);
    EXPECT_EQ(b.value(b.param_id("Transpose")), 0);
    // First wait for one registration; the pause that follows gives the second instance time to
    // attempt its own before the count is checked.
    ASSERT_TRUE(wait_for([&] { return mts.count("MTS_RegisterMaster") >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(mts.count("MTS_RegisterMaster"), 1u); // the second instance finds the master taken
}
