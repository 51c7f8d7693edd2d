// The draft's undo history as timed sequences of frames on an injected clock.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/scale_edit_state.hpp"

namespace {

using harmel::editor::DraftHistory;
using harmel_core::DraftState;
using namespace std::chrono_literals;

DraftState state_with(double note) { return DraftState{"s", {note, 1200.0}, 60, 69, false}; }

// One frame: the value the draft holds after it, whether the pointer is down, and the time since start.
struct Frame {
    double value;
    bool pointer_down;
    std::chrono::milliseconds at;
};

// Runs frames the way the panel does (before = last frame's state) and returns the undo list's values.
std::vector<double> undo_values(DraftHistory& history, const std::vector<Frame>& frames) {
    const auto start = DraftHistory::Clock::time_point{} + 1h;
    DraftState current = state_with(0.0);
    for (const Frame& f : frames) {
        const DraftState after = state_with(f.value);
        history.observe(current, after, f.pointer_down, start + f.at);
        current = after;
    }
    std::vector<double> values;
    for (const DraftState& s : history.undo) values.push_back(s.notes[0]);
    return values;
}

// A drag of 2 s, one frame every 33 ms, ending at `end_value`, starting at `from`.
std::vector<Frame> drag(std::chrono::milliseconds from, double start_value, double end_value) {
    std::vector<Frame> frames;
    for (int i = 1; i <= 60; ++i) {
        const double t = i / 60.0;
        frames.push_back({start_value + (end_value - start_value) * t, true, from + i * 33ms});
    }
    return frames;
}

TEST(DraftHistory, TimedSequences) {
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::vector<double> undo; // committed undo entries, oldest first
        bool pending;
    };
    std::vector<Case> cases;
    {
        auto frames = drag(0ms, 0.0, 50.0);
        frames.push_back({50.0, false, 2100ms}); // released
        frames.push_back({50.0, false, 2600ms}); // rested 0.5 s after the last change
        cases.push_back({"a 2 s drag is one step", frames, {0.0}, false});
    }
    cases.push_back({"edits 0.4 s apart are two steps",
                     {{10.0, false, 0ms}, {10.0, false, 400ms}, {20.0, false, 800ms}, {20.0, false, 1200ms}},
                     {0.0, 10.0},
                     false});
    cases.push_back({"edits 0.3 s apart are one burst",
                     {{10.0, false, 0ms}, {10.0, false, 300ms}, {20.0, false, 310ms}, {20.0, false, 700ms}},
                     {},
                     true});
    {
        // Holding the pointer still for a second after the drag does not settle the burst.
        auto frames = drag(0ms, 0.0, 50.0);
        frames.push_back({50.0, true, 3000ms});
        cases.push_back({"a held pointer keeps the burst open", frames, {}, true});
    }
    for (const Case& c : cases) {
        DraftHistory history;
        EXPECT_EQ(undo_values(history, c.frames), c.undo) << c.name;
        EXPECT_EQ(history.pending.has_value(), c.pending) << c.name;
    }
}

TEST(DraftHistory, StepGoesBackAndForthAndANewEditClearsRedo) {
    DraftHistory history;
    const auto t0 = DraftHistory::Clock::time_point{} + 1h;
    history.observe(state_with(0), state_with(10), false, t0);
    history.observe(state_with(10), state_with(10), false, t0 + 500ms);
    history.observe(state_with(10), state_with(20), false, t0 + 600ms); // pending, not yet settled

    // Undo commits the pending burst first, so it returns to 10, then to 0.
    auto back = history.step(state_with(20), false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->notes[0], 10.0);
    back = history.step(*back, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->notes[0], 0.0);
    EXPECT_FALSE(history.step(*back, false));

    auto forward = history.step(state_with(0), true);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->notes[0], 10.0);
    EXPECT_EQ(history.redo.size(), 1u);

    history.observe(state_with(10), state_with(15), false, t0 + 2s);
    EXPECT_TRUE(history.redo.empty());
    EXPECT_FALSE(history.step(state_with(15), true));
}

TEST(DraftHistory, ThirtyTwoEntryLimitDropsTheOldest) {
    DraftHistory history;
    const auto t0 = DraftHistory::Clock::time_point{} + 1h;
    for (int i = 0; i < 40; ++i) {
        const auto at = t0 + i * 1s;
        history.observe(state_with(i), state_with(i + 1), false, at);
        history.observe(state_with(i + 1), state_with(i + 1), false, at + 500ms);
    }
    ASSERT_EQ(history.undo.size(), harmel::editor::HISTORY_LIMIT);
    EXPECT_EQ(history.undo.front().notes[0], 8.0);
    EXPECT_EQ(history.undo.back().notes[0], 39.0);

    // Stepping back through all of them ends at the oldest state kept, with every later one on redo.
    DraftState current = state_with(40);
    for (int i = 0; i < 32; ++i) current = *history.step(current, false);
    EXPECT_EQ(current.notes[0], 8.0);
    EXPECT_EQ(history.redo.size(), 32u);
    EXPECT_EQ(history.redo.front().notes[0], 40.0);
}

TEST(DraftHistory, NotANumberCountsAsAChangeEveryFrame) {
    DraftHistory history;
    const auto t0 = DraftHistory::Clock::time_point{} + 1h;
    const DraftState nan = state_with(std::nan(""));
    history.observe(nan, nan, false, t0);
    EXPECT_TRUE(history.pending.has_value());
    EXPECT_EQ(history.last_change, t0);
}

} // namespace
