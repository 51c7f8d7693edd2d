// Every thread of the runtime at once for a bounded time: audio-rate parameter writes, editor Set
// operations with undo and redo, host restores and snapshots, the real runtime thread publishing into
// the MTS-ESP double. Run under ThreadSanitizer (label tsan): no report, no deadlock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "harmel_core/runtime.hpp"
#include "mts_double_control.hpp"
#include "scales.hpp"

namespace {

using namespace std::chrono_literals;

// The same environment setup as the RuntimeThread fixture, so the real runtime thread loads the
// double and publishes into it.
TEST(RuntimeStress, AllThreadsTogether) {
    setenv("HARMEL_MTS_LIBRARY", MTS_DOUBLE_PATH, 1);
    unsetenv("MTS_DOUBLE_SHM");
    mts_double::Control control(MTS_DOUBLE_PATH);
    control.reset();

    auto shared = harmel_core::Shared::create();
    const auto scales = std::vector{runtime_test::edo(5), runtime_test::edo(7), runtime_test::edo(19),
                                    runtime_test::edo(31)};
    // Three filled slots, position 1 and a 20 ms morph; the host thread restores this project
    // again and again.
    const auto restored = runtime_test::project_with({{0, scales[0]}, {1, scales[1]}, {2, scales[2]}}, 1, 20.0);
    auto thread = harmel_core::Shared::start(shared);
    ASSERT_TRUE(thread.has_value());

    std::atomic<bool> done{false};
    std::atomic<long> audio_writes{0};
    std::atomic<long> edits{0};
    std::atomic<long> restores{0};

    // Each pass moves position through 0–5, sets a morph of 10, a reference of 430–449 and a
    // transpose of −2 to 2; 1333 µs is about 64 frames at 48 kHz.
    std::thread audio([&] {
        // 48 kHz blocks of 64 frames: one parameter change per block, ~750 per second.
        double t = 0.0;
        while (!done.load()) {
            // t advances by 0.013 per pass, so the position changes about every 77 writes.
            shared->set_parameter_value(0, static_cast<double>(static_cast<int>(t) % 6));
            shared->set_parameter_value(1, 10.0);
            shared->set_parameter_value(2, 430.0 + static_cast<double>(static_cast<int>(t * 7) % 20));
            shared->set_parameter_value(3, static_cast<double>(static_cast<int>(t * 3) % 5 - 2));
            t += 0.013;
            audio_writes.fetch_add(1);
            std::this_thread::sleep_for(1333us);
        }
    });
    std::thread editor([&] {
        std::size_t n = 0;
        while (!done.load()) {
            const auto& scale = scales[n % scales.size()];
            // Nine editor operations in turn by n % 9; results are thrown away, since a refused
            // operation is still fine under stress.
            switch (n % 9) {
            case 0: (void)shared->append_prepared(scale); break;
            case 1: (void)shared->assign_prepared(n % 4, scale); break;
            case 2: (void)shared->move_slot(n % 3, (n + 2) % 5); break;
            case 3: (void)shared->undo_edit(false); break;
            case 4: (void)shared->undo_edit(true); break;
            case 5: (void)shared->clear(n % 5); break;
            case 6:
                shared->set_auditioning(true);
                shared->audition_prepared(scale);
                break;
            case 7: shared->stop_audition(); break;
            case 8: (void)shared->clear_scale_set(); break;
            }
            (void)shared->history_labels();
            (void)shared->try_status();
            (void)shared->mailbox().read();
            shared->edit_parameter(n % 5, 1.0);
            (void)shared->take_edit_requests();
            ++n;
            edits.fetch_add(1);
            std::this_thread::sleep_for(500us);
        }
    });
    // Every 7 ms, restores the fixed project, takes a snapshot and reads a label under the session
    // lock, competing with the editor and the runtime thread for that lock.
    std::thread host([&] {
        while (!done.load()) {
            (void)shared->restore_prepared(restored);
            (void)shared->snapshot();
            shared->with_session([](harmel_core::Session& session) { return session.project.label(1); });
            restores.fetch_add(1);
            std::this_thread::sleep_for(7ms);
        }
    });

    std::this_thread::sleep_for(2500ms);
    done.store(true);
    audio.join();
    editor.join();
    host.join();
    // The runtime is stopped only after all other threads have joined, so that deregistration is
    // the last call the double records.
    shared->request_stop();
    thread->join();

    EXPECT_GT(audio_writes.load(), 100);
    EXPECT_GT(edits.load(), 100);
    EXPECT_GT(restores.load(), 10);
    EXPECT_GE(control.count("MTS_SetNoteTunings"), 2U);
    EXPECT_EQ(control.calls().back(), "MTS_DeregisterMaster()");
    // The session lock must still run a lambda after all threads have finished.
    EXPECT_FALSE(shared->with_session([](harmel_core::Session&) { return false; }));
    unsetenv("HARMEL_MTS_LIBRARY");
}

} // namespace
