// The runtime publishing into the real MTS-ESP library, read back the way a synthesizer reads it: through
// the library's own client functions (tuning table, note filter, scale name).
//
// The library keeps its state in /dev/shm, shared by every process on the machine. Each test therefore
// first moves itself into a private mount namespace with its own tmpfs on /dev/shm, so that a running
// plug-in or another test can neither see nor disturb it; where that is not allowed, or the library is
// absent, the test is skipped and says why.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <functional>
#include <string>
#include <thread>

#include "harmel_core/runtime.hpp"
#include "scales.hpp"

namespace {

using namespace std::chrono_literals;

std::string library_path() {
    const char* path = std::getenv("HARMEL_REAL_MTS_LIBRARY");
    return path != nullptr && *path != '\0' ? path : HARMEL_REAL_MTS_DEFAULT;
}

// Gives this process its own /dev/shm. Must run while the process has a single thread.
std::expected<void, std::string> private_dev_shm() {
    if (unshare(CLONE_NEWNS) != 0) return std::unexpected(std::string("unshare: ") + std::strerror(errno));
    // Keep the mounts below from reaching the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::unexpected(std::string("making mounts private: ") + std::strerror(errno));
    if (mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        return std::unexpected(std::string("mounting tmpfs on /dev/shm: ") + std::strerror(errno));
    return {};
}

// The client side of the library, as a synthesizer uses it.
class Client {
public:
    explicit Client(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
        bind(register_, "MTS_RegisterClient");
        bind(deregister_, "MTS_DeregisterClient");
        bind(has_master_, "MTS_HasMaster");
        bind(table_, "MTS_GetTuningTable");
        bind(should_filter_, "MTS_ShouldFilterNote");
        bind(scale_name_, "MTS_GetScaleName");
        register_();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() {
        deregister_();
        dlclose(handle_);
    }

    bool has_master() const { return has_master_(); }
    double frequency(int note) const { return table_()[note]; }
    std::string scale_name() const { return scale_name_(); }
    // Per note: whether the client is told to leave it silent (on any channel).
    std::array<bool, 128> filtered() const {
        std::array<bool, 128> out{};
        for (int note = 0; note < 128; ++note)
            out[static_cast<std::size_t>(note)] = should_filter_(static_cast<char>(note), -1);
        return out;
    }

private:
    template <typename Fn> void bind(Fn& slot, const char* name) {
        slot = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (slot == nullptr) throw std::runtime_error(std::string("libMTS lacks ") + name);
    }

    void* handle_;
    void (*register_)() = nullptr;
    void (*deregister_)() = nullptr;
    bool (*has_master_)() = nullptr;
    const double* (*table_)() = nullptr;
    bool (*should_filter_)(char, signed char) = nullptr;
    const char* (*scale_name_)() = nullptr;
};

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

std::array<bool, 128> unmapped_of(const harmel_core::ValidatedScale& scale) {
    std::array<bool, 128> out{};
    for (std::size_t i = 0; i < 128; ++i)
        out[i] = !scale.prepared().mapped[i];
    return out;
}

class RealMts : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = library_path();
        if (access(path_.c_str(), R_OK) != 0) {
            GTEST_SKIP() << "the MTS-ESP library is not at " << path_
                         << "; set HARMEL_REAL_MTS_LIBRARY to its path to run this test";
        }
        if (auto isolated = private_dev_shm(); !isolated) {
            GTEST_SKIP() << "cannot give the test a private /dev/shm (" << isolated.error()
                         << "); it needs root or CAP_SYS_ADMIN, and is skipped rather than touch the "
                            "machine-wide MTS-ESP state";
        }
        setenv("HARMEL_MTS_LIBRARY", path_.c_str(), 1);
    }

    std::string path_;
};

TEST_F(RealMts, ClientsReadTheFrequenciesAndLeaveUnmappedKeysSilentThroughAMorph) {
    // Five notes on the black keys (C# 61 is the root at 440 Hz), and twelve equal notes up to MIDI 126.
    const auto black_keys = runtime_test::mapped_edo(
        5, "Black keys", "12\n0\n127\n60\n61\n440\n5\nx\n0\nx\n1\nx\nx\n2\nx\n3\nx\n4\nx\n");
    const auto short_top = runtime_test::mapped_edo(12, "Short top", "0\n0\n126\n60\n69\n440\n0\n");
    auto either = unmapped_of(black_keys);
    either[127] = true;

    Client client(path_);
    ASSERT_FALSE(client.has_master());
    auto shared = harmel_core::Shared::create();
    auto thread = harmel_core::Shared::start(shared);
    ASSERT_TRUE(thread.has_value()) << thread.error();
    struct Stopper {
        harmel_core::Shared& shared;
        std::thread& thread;
        ~Stopper() {
            shared.request_stop();
            if (thread.joinable()) thread.join();
        }
    } stopper{*shared, *thread};

    // The default tuning: every key sounds, A 69 at 440 Hz.
    ASSERT_TRUE(eventually([&] {
        return client.has_master() && std::abs(client.frequency(69) - 440.0) < 1e-9;
    })) << "status "
        << static_cast<int>(shared->status().status) << ", A 69 at " << client.frequency(69);
    EXPECT_EQ(shared->status().status, harmel_core::mts::MasterStatus::Active);
    EXPECT_EQ(client.filtered(), (std::array<bool, 128>{}));

    // The black-key mapping: exactly its white keys are filtered, its mapped keys play its pitches, and a
    // white key falls back to a neighbour's pitch for clients that ignore the filter.
    ASSERT_TRUE(shared->assign_prepared(0, black_keys).has_value());
    ASSERT_TRUE(eventually([&] { return client.filtered() == unmapped_of(black_keys); }))
        << "the white keys were never filtered";
    ASSERT_TRUE(eventually([&] { return client.scale_name() == "Black keys"; }));
    for (int note = 0; note < 128; ++note) {
        const double expected = black_keys.prepared().frequencies[static_cast<std::size_t>(note)];
        EXPECT_NEAR(client.frequency(note), expected, expected * 1e-12) << note;
    }
    EXPECT_EQ(client.frequency(62), client.frequency(61));

    // A three-second morph to the short-top tuning: both tunings' unmapped keys stay silent while it
    // runs; afterwards only the new tuning's.
    ASSERT_TRUE(shared->assign_prepared(1, short_top).has_value());
    shared->set_parameter_value(1, 3000.0);
    shared->set_parameter_value(0, 1.0);
    ASSERT_TRUE(eventually([&] { return client.scale_name() == "Short top"; }));
    EXPECT_TRUE(eventually([&] { return client.filtered() == either; }, 1000ms))
        << "the morph did not filter the keys unmapped in either tuning";
    EXPECT_NE(shared->with_session([](harmel_core::Session& s) { return s.engine.progress(); }), 1.0);
    ASSERT_TRUE(eventually([&] { return client.filtered() == unmapped_of(short_top); }, 6000ms))
        << "the filter of the new tuning never took over";
    for (int note = 0; note < 128; ++note) {
        const double expected = short_top.prepared().frequencies[static_cast<std::size_t>(note)];
        EXPECT_NEAR(client.frequency(note), expected, expected * 1e-12) << note;
    }

    shared->request_stop();
    thread->join();
    EXPECT_FALSE(client.has_master());
}

} // namespace
