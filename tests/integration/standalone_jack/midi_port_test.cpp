// The standalone's JACK MIDI output: the forwarding of the plug-in's SysEx output events, the port on a
// JACK server of the test's own (dummy backend), its status line, and the standalone without JACK.
#include "../plugin_host/counting_allocator.hpp"
#include "../plugin_host/midi_output_common.hpp"
#include "../plugin_host/test_env.hpp"
#include "clap_host.hpp"
#include "jack_server.hpp"
#include "midi_port.hpp"
#include "sysex_forward.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace clap_standalone;

namespace {

using Bytes = std::vector<unsigned char>;

clap_event_midi_sysex_t sysex_event(std::uint32_t time, const Bytes& bytes) {
    clap_event_midi_sysex_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX, 0};
    e.port_index = 0;
    e.buffer = bytes.data();
    e.size = static_cast<std::uint32_t>(bytes.size());
    return e;
}

// A bulk tuning dump's size with a recognisable body, and a short real-time message.
Bytes long_message() {
    Bytes m(408);
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<unsigned char>(i % 128);
    m.front() = 0xF0;
    m.back() = 0xF7;
    return m;
}
const Bytes SHORT_MESSAGE = {0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 0x45, 0x45, 0x10, 0x00, 0xF7};

struct Written {
    std::uint32_t frame;
    Bytes bytes;
};
std::vector<Written> written;
int fail_from = 1 << 30; // writes with this index and later fail, as a full port buffer does

int record(void*, std::uint32_t frame, const unsigned char* data, std::size_t size) {
    if (static_cast<int>(written.size()) >= fail_from) return ENOBUFS;
    written.push_back({frame, Bytes(data, data + size)});
    return 0;
}

TEST(SysexForwarder, WritesSysexByteForByteInOrderAndDropsEverythingElse) {
    written.clear();
    fail_from = 1 << 30;
    const Bytes dump = long_message();
    const auto first = sysex_event(10, dump);
    const auto earlier = sysex_event(4, SHORT_MESSAGE); // out of order: kept after the first
    const auto late = sysex_event(900, SHORT_MESSAGE);  // past the cycle: at its last frame
    clap_event_note_t note{};
    note.header = {sizeof note, 2, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    clap_event_param_value_t param{};
    param.header = {sizeof param, 3, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    auto foreign = sysex_event(1, SHORT_MESSAGE);
    foreign.header.space_id = 77; // another event space's type 12 is not SysEx
    const Bytes nothing;
    const auto empty = sysex_event(20, nothing);

    SysexForwarder forward(record, nullptr, 256);
    const clap_output_events_t* out = forward.events();
    EXPECT_TRUE(out->try_push(out, &note.header));
    EXPECT_TRUE(out->try_push(out, &param.header));
    EXPECT_TRUE(out->try_push(out, &foreign.header));
    EXPECT_TRUE(out->try_push(out, &first.header));
    EXPECT_TRUE(out->try_push(out, &earlier.header));
    EXPECT_FALSE(out->try_push(out, &empty.header));
    EXPECT_TRUE(out->try_push(out, &late.header));

    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].bytes, dump);
    EXPECT_EQ(written[0].frame, 10u);
    EXPECT_EQ(written[1].bytes, SHORT_MESSAGE);
    EXPECT_EQ(written[1].frame, 10u);
    EXPECT_EQ(written[2].frame, 255u);
    EXPECT_EQ(forward.written(), 3u);
    EXPECT_EQ(forward.dropped(), 1u);

    // A full buffer refuses the message: the plug-in is told, the count says so.
    written.clear();
    fail_from = 0;
    SysexForwarder full(record, nullptr, 256);
    EXPECT_FALSE(full.events()->try_push(full.events(), &first.header));
    EXPECT_EQ(full.dropped(), 1u);
}

TEST(MidiPortWithoutJack, SaysWhyThereIsNoPort) {
    // JACK absent: the library cannot load.
    const auto missing = JackApi::load("/nonexistent/libjack.so.0");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("/nonexistent/libjack.so.0"), std::string::npos) << missing.error();
    ::setenv("HARMEL_JACK_LIBRARY", "/nonexistent/libjack.so.0", 1);
    auto absent = MidiPort::open_default();
    ::unsetenv("HARMEL_JACK_LIBRARY");
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error(), STATUS_NO_JACK);

    // JACK installed, no server under this name: none is started either.
    auto jack = JackApi::load(JACK_LIBRARY);
    if (!jack) GTEST_SKIP() << "libjack.so.0 is not installed: " << jack.error();
    ::setenv("JACK_DEFAULT_SERVER", ("harmel-none-" + std::to_string(::getpid())).c_str(), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto port = MidiPort::open(*jack);
        ASSERT_FALSE(port.has_value());
        EXPECT_EQ(port.error(), STATUS_NO_SERVER);
    }
    ::unsetenv("JACK_DEFAULT_SERVER");
}

// Emits, in each of the next `to_send` cycles, a 408-byte message at frame 0 and a short one at frame
// 100, and counts the allocations of the process thread from its first call on.
struct SyntheticPlugin final : BlockProcessor {
    Bytes dump = long_message();
    std::atomic<int> cycles{0};
    std::atomic<int> to_send{0};
    std::atomic<long> allocations{-1};
    void process_block(std::uint32_t frames, const clap_output_events_t* out) override {
        const int n = cycles.load(std::memory_order_relaxed);
        if (n == 0) counting_allocator::start();
        if (to_send.load(std::memory_order_relaxed) > 0) {
            to_send.fetch_sub(1, std::memory_order_relaxed);
            const auto a = sysex_event(0, dump);
            const auto b = sysex_event(std::min<std::uint32_t>(100, frames - 1), SHORT_MESSAGE);
            out->try_push(out, &a.header);
            out->try_push(out, &b.header);
        }
        allocations.store(counting_allocator::counted(), std::memory_order_relaxed);
        cycles.store(n + 1, std::memory_order_release);
    }
    void wait_cycles(int count) const {
        const auto end = jack_test::Clock::now() + std::chrono::seconds(5);
        while (cycles.load() < count && jack_test::Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

class MidiPortOnServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (jack_test::find_jackd().empty()) return;
        auto loaded = JackApi::load(JACK_LIBRARY);
        if (!loaded) return;
        jack_ = *loaded;
        server_ = std::make_unique<jack_test::Server>("harmel-test-" + std::to_string(::getpid()));
        started_ = server_->start(*jack_);
    }
    static void TearDownTestSuite() {
        server_.reset();
        jack_.reset();
    }
    void SetUp() override {
        if (jack_test::find_jackd().empty()) GTEST_SKIP() << jack_test::NO_JACKD;
        ASSERT_TRUE(jack_) << "libjack.so.0 does not load";
        ASSERT_TRUE(started_) << "jackd -d dummy did not start";
        receiver_ = std::make_unique<jack_test::Receiver>(*jack_);
        ASSERT_TRUE(receiver_->ok());
    }
    void TearDown() override { receiver_.reset(); }

    static inline std::shared_ptr<const JackApi> jack_;
    static inline std::unique_ptr<jack_test::Server> server_;
    static inline bool started_ = false;
    std::unique_ptr<jack_test::Receiver> receiver_;
};

TEST_F(MidiPortOnServer, CarriesTheMessagesOfEachCycleToAConnectedInput) {
    auto port = MidiPort::open(jack_);
    ASSERT_TRUE(port.has_value()) << port.error();
    MidiPort& midi = **port;
    EXPECT_EQ(midi.name(), "Harmel:tuning out");
    EXPECT_EQ(midi.sample_rate(), 48000.0);
    EXPECT_EQ(midi.status(), "MIDI tuning out: Harmel:tuning out, not connected");

    // JACK connects the ports of running clients only.
    SyntheticPlugin plugin;
    ASSERT_TRUE(midi.start(plugin).has_value());
    const auto refused = midi.connect("nobody:midi_in");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              "Cannot connect Harmel:tuning out to nobody:midi_in: no MIDI input port of that name");
    ASSERT_TRUE(midi.connect(jack_test::Receiver::PORT).has_value());
    ASSERT_TRUE(midi.connect(jack_test::Receiver::PORT).has_value()); // again: still connected once
    EXPECT_EQ(midi.status(), "MIDI tuning out: Harmel:tuning out, connected to harmel-test:in");
    EXPECT_EQ(receiver_->sources(), std::vector<std::string>{"Harmel:tuning out"});
    plugin.to_send = 2;
    plugin.wait_cycles(plugin.cycles.load() + 20);
    const auto got = receiver_->wait_for(4);
    midi.stop();
    const int cycles_after_stop = plugin.cycles.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(plugin.cycles.load(), cycles_after_stop) << "the processor ran after stop()";

    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], plugin.dump);
    EXPECT_EQ(got[1], SHORT_MESSAGE);
    EXPECT_EQ(got[2], plugin.dump);
    EXPECT_EQ(got[3], SHORT_MESSAGE);
    EXPECT_EQ(midi.messages_written(), 4u);
    EXPECT_EQ(midi.messages_dropped(), 0u);
    EXPECT_EQ(plugin.allocations.load(), 0) << "the JACK cycle allocated";
}

// The real plug-in driven by the port's cycles, as harmel-standalone runs it: activated at the server's
// rate and processing on JACK's thread without allocating.
TEST_F(MidiPortOnServer, DrivesThePluginsProcessWithoutAllocating) {
    auto library = Library::load(HARMEL_PLUGIN_PATH);
    ASSERT_TRUE(library.has_value()) << library.error();
    auto instance = (*library)->create(*library);
    ASSERT_TRUE(instance.has_value()) << instance.error();
    Instance& plugin = **instance;

    auto port = MidiPort::open(jack_);
    ASSERT_TRUE(port.has_value()) << port.error();
    struct Counted final : BlockProcessor {
        explicit Counted(Instance& i) : instance(i) {}
        void process_block(std::uint32_t frames, const clap_output_events_t* out) override {
            if (cycles.load(std::memory_order_relaxed) == 0) counting_allocator::start();
            instance.process_block(frames, out);
            allocations.store(counting_allocator::counted(), std::memory_order_relaxed);
            cycles.fetch_add(1, std::memory_order_release);
        }
        Instance& instance;
        std::atomic<int> cycles{0};
        std::atomic<long> allocations{0};
    } blocks(plugin);
    ASSERT_TRUE(plugin.activate((*port)->sample_rate(), 8192).has_value());
    ASSERT_TRUE((*port)->start(blocks).has_value());
    ASSERT_TRUE((*port)->connect(jack_test::Receiver::PORT).has_value());
    // A project with the MIDI tuning output set to bulk dumps, loaded once a synth is connected: the
    // plug-in sends its whole tuning.
    auto saved = plugin.save_state();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    ASSERT_GT(saved->size(), 8u);
    const std::string json = midi_output_test::with_setting(std::string(saved->begin() + 8, saved->end()),
                                                            R"({"mode":"bulk","device":127,"program":0})");
    std::vector<std::uint8_t> state(8);
    for (std::size_t i = 0; i < 8; ++i)
        state[i] = static_cast<std::uint8_t>((json.size() >> (8 * i)) & 0xff);
    state.insert(state.end(), json.begin(), json.end());
    ASSERT_TRUE(plugin.load_state(state).has_value());
    const auto end = jack_test::Clock::now() + std::chrono::seconds(5);
    while (blocks.cycles.load() < 50 && jack_test::Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    (*port)->stop();
    plugin.deactivate();
    EXPECT_GE(blocks.cycles.load(), 50);
    EXPECT_EQ(blocks.allocations.load(), 0) << "process() on JACK's thread allocated";
    // Whatever the plug-in sent arrived whole: every message is one SysEx.
    for (const Bytes& m : receiver_->messages()) {
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m.front(), 0xF0);
        EXPECT_EQ(m.back(), 0xF7);
    }
    EXPECT_EQ((*port)->messages_dropped(), 0u);
    // The synth on the port received 12 EDO at 440 Hz.
    const auto got = receiver_->wait_for(1);
    ASSERT_FALSE(got.empty()) << "no tuning dump arrived on the port";
    const auto dump = harmel_core::midi_tuning::decode_bulk_dump(got.front());
    ASSERT_TRUE(dump.has_value()) << dump.error();
    EXPECT_EQ(dump->name, "12 EDO          ");
    EXPECT_EQ(dump->table, midi_output_test::equal_tempered(0));
}

// A server of its own, started while no other client of the test lives: libjack serves one server per
// process at a time.
TEST(MidiPortServerStops, SaysSoInItsStatus) {
    if (jack_test::find_jackd().empty()) GTEST_SKIP() << jack_test::NO_JACKD;
    auto jack = JackApi::load(JACK_LIBRARY);
    ASSERT_TRUE(jack.has_value()) << jack.error();
    jack_test::Server server("harmel-stop-" + std::to_string(::getpid()));
    ASSERT_TRUE(server.start(**jack)) << "jackd -d dummy did not start";
    auto port = MidiPort::open(*jack);
    ASSERT_TRUE(port.has_value()) << port.error();
    SyntheticPlugin plugin;
    ASSERT_TRUE((*port)->start(plugin).has_value());
    plugin.wait_cycles(2);
    EXPECT_EQ((*port)->status(), "MIDI tuning out: Harmel:tuning out, not connected");
    server.stop();
    const auto end = jack_test::Clock::now() + std::chrono::seconds(5);
    while ((*port)->status() != STATUS_STOPPED && jack_test::Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ((*port)->status(), STATUS_STOPPED);
    (*port)->stop();
}

} // namespace
