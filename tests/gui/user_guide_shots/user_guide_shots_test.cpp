// The editor as the user guide shows it: the about menu while the MTS-ESP library is missing, the
// footer with clients connected, and the connection details of a blocked master. The status comes
// from real runtime cycles against the MTS-ESP library double.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor_window.hpp"
#include "harmel_core/mts.hpp"
#include "harmel_core/runtime.hpp"
#include "mts_double_control.hpp"
#include "editor_bridge.hpp"
#include "harmel_params.hpp"

namespace {

using namespace harmel;
using gui_test::rgb_hex;

constexpr std::uint32_t WIDTH = 420, HEIGHT = 350;
// The footer's status label sits left of the power button, in the last 24 points.
constexpr std::uint32_t STATUS_X0 = WIDTH - 150, STATUS_X1 = WIDTH - 50, FOOTER_Y0 = HEIGHT - 24;

class UserGuideShots : public gui_test::EditorWindowTest {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        unsetenv("MTS_DOUBLE_SHM");
        control.reset();
        shared = harmel_core::Shared::create();
        ASSERT_NO_FATAL_FAILURE(open_editor_window(
            std::filesystem::temp_directory_path() / ("harmel-guide-shots-" + std::to_string(::getpid())), HostRef{},
            WIDTH, HEIGHT));
    }
    // Enough frames for a modal's fading backdrop to settle, so that the pictures repeat exactly.
    gui_test::Image shot(const std::string& name) {
        draw(16);
        auto image = x.capture(parent);
        EXPECT_TRUE(image.has_value());
        if (!image) return {};
        EXPECT_FALSE(image->save_png("guide_" + name).empty());
        return *image;
    }
    harmel_core::mts::MasterStatus cycle() { return shared->cycle(master, publication, 0.005); }
    static std::size_t in_status(const gui_test::Image& image, std::uint32_t colour) {
        return image.count(rgb_hex(colour), STATUS_X0, FOOTER_Y0, STATUS_X1, HEIGHT, 40);
    }

    mts_double::Control control{MTS_DOUBLE_PATH};
    harmel_core::mts::Master master{harmel_core::mts::Native::load_from(MTS_DOUBLE_PATH)};
    harmel_core::Publication publication;
};

constexpr std::uint32_t DARK_PANEL = 0x202220, DARK_ACCENT = 0xFFAD5C, DARK_SELECTION = 0x5BAACF;

TEST_F(UserGuideShots, AboutMenuWhileTheLibraryIsMissing) {
    // No runtime cycle has run: the status is the initial "Unavailable".
    const auto closed = shot("main_window");
    ASSERT_EQ(closed.width, WIDTH);
    ASSERT_TRUE(gui_test::click(host->native_window(), 40, 20)); // the title opens the about menu
    const auto open = shot("about_menu");
    // The menu covers the diagram's area below the header, which was plain panel before.
    EXPECT_GT(closed.count(rgb_hex(DARK_PANEL), 10, 60, 300, 300),
              open.count(rgb_hex(DARK_PANEL), 10, 60, 300, 300) + 5000);
}

TEST_F(UserGuideShots, ListeningGuideOverTheEditor) {
    draw(16);
    const auto closed = x.capture(parent);
    ASSERT_TRUE(closed.has_value());
    editor->open_modal = editor_model::OpenModal::ListeningGuide;
    const auto open = shot("listening_guide");
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ListeningGuide);
    EXPECT_GT(closed->count(rgb_hex(DARK_PANEL), 10, 60, 410, 300),
              open.count(rgb_hex(DARK_PANEL), 10, 60, 410, 300) + 5000);
}

TEST_F(UserGuideShots, LibraryWithItsCategoryMenu) {
    editor->preferences.view.browser_open = true;
    editor->set_view = false;
    const auto library = shot("library");
    ASSERT_TRUE(gui_test::click(host->native_window(), 22, 113)); // the funnel of the filter row
    const auto menu = shot("categories");
    // The menu opens below the funnel, over the list (above the highlighted row of the scale on show).
    EXPECT_GT(library.count(rgb_hex(DARK_PANEL), 20, 130, 200, 190),
              menu.count(rgb_hex(DARK_PANEL), 20, 130, 200, 190) + 2000);
}

TEST_F(UserGuideShots, ActiveMasterWithClients) {
    control.set_clients(3);
    ASSERT_EQ(cycle(), harmel_core::mts::MasterStatus::Active);
    const auto active = shot("mts_active");
    EXPECT_GT(in_status(active, DARK_SELECTION), 20u); // "3 clients" and the link glyph
    EXPECT_EQ(in_status(active, DARK_ACCENT), 0u);
}

TEST_F(UserGuideShots, BlockedMasterWithItsDetails) {
    // Another process holds the master role.
    control.set_has_ipc(1);
    control.set_master_pid(999999);
    ASSERT_EQ(cycle(), harmel_core::mts::MasterStatus::Blocked);
    const auto blocked = shot("mts_blocked");
    EXPECT_GT(in_status(blocked, DARK_ACCENT), 40u); // the framed "Tuning blocked" with its warning sign
    editor->open_modal = editor_model::OpenModal::ConnectionDetails;
    const auto details = shot("connection_details");
    EXPECT_LT(details.count(rgb_hex(DARK_PANEL), 10, 60, 410, 300),
              blocked.count(rgb_hex(DARK_PANEL), 10, 60, 410, 300));
}

// A click on the footer's status opens the panel with the MIDI tuning output; the mode set there is
// the runtime's, and what the audio thread took is reported.
TEST_F(UserGuideShots, MidiOutputInTheConnectionDetails) {
    namespace mt = harmel_core::midi_tuning;
    control.set_clients(2);
    ASSERT_EQ(cycle(), harmel_core::mts::MasterStatus::Active);
    shared->set_midi_output_setting({mt::Mode::NoteChanges, {mt::ALL_DEVICES, 0}});
    cycle();
    mt::Messages taken;
    ASSERT_TRUE(shared->midi_output().take(taken)); // as the host's audio thread would
    const auto closed = shot("midi_output_closed");
    ASSERT_TRUE(gui_test::click(host->native_window(), WIDTH - 100, HEIGHT - 12)); // "2 clients"
    const auto open = shot("midi_output");
    EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ConnectionDetails);
    EXPECT_EQ(shared->midi_output().setting().mode, mt::Mode::NoteChanges);
    EXPECT_EQ(shared->midi_output().last_sent().notes, 128);
    // The panel covers the middle of the window, which was plain panel before.
    EXPECT_LT(open.count(rgb_hex(DARK_PANEL), 10, 60, 410, 300),
              closed.count(rgb_hex(DARK_PANEL), 10, 60, 410, 300));
}

// The standalone window's host tells the editor about its JACK MIDI port; other hosts say nothing.
class MidiPortHost final : public velto_plugin::framework::HostContext {
public:
    explicit MidiPortHost(std::string line) : line_(std::move(line)) {}
    void begin_set_parameter(std::uint32_t) override {}
    void set_parameter_normalized(std::uint32_t, double) override {}
    void end_set_parameter(std::uint32_t) override {}
    void request_callback() override {}
    bool request_resize(std::uint32_t, std::uint32_t) override { return false; }
    std::string midi_port_status() override { return line_; }

private:
    std::string line_;
};

TEST_F(UserGuideShots, ConnectionDetailsWithTheStandalonesMidiPort) {
    control.set_has_ipc(1);
    control.set_master_pid(999999);
    ASSERT_EQ(cycle(), harmel_core::mts::MasterStatus::Blocked);
    editor->open_modal = editor_model::OpenModal::ConnectionDetails;
    const auto without = shot("connection_details_no_port");
    const auto bridge = std::make_shared<EditorBridge>(shared, std::make_shared<HarmelParams>(shared));
    editor->host = HostRef(bridge);
    for (const char* line : {"MIDI tuning out: Harmel:tuning out, connected to synth:midi_in",
                             "MIDI tuning out unavailable: no JACK server is running"}) {
        SCOPED_TRACE(line);
        editor->host.attach(std::make_shared<MidiPortHost>(line));
        const auto with = shot(std::string(line).find("unavailable") == std::string::npos ? "midi_port_connected"
                                                                                            : "midi_port_unavailable");
        EXPECT_EQ(editor->open_modal, editor_model::OpenModal::ConnectionDetails);
        // The line adds a divider and a row of text under the panel's buttons.
        ASSERT_EQ(with.rgb.size(), without.rgb.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < with.rgb.size(); i += 3)
            changed += !std::equal(with.rgb.begin() + long(i), with.rgb.begin() + long(i) + 3, without.rgb.begin() + long(i));
        EXPECT_GT(changed, 2000u);
    }
    // Other hosts say nothing: the panel is as before.
    editor->host.attach(std::make_shared<MidiPortHost>(""));
    EXPECT_EQ(shot("connection_details_no_port").rgb, without.rgb);
}

TEST_F(UserGuideShots, SlotDraggedInTheSetView) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 5; ++i) {
        auto scale = editor->library->load_prepared(editor->library->entries().at(i + 1).id);
        ASSERT_TRUE(scale.has_value()) << scale.error();
        ASSERT_TRUE(shared->assign_prepared(i, *scale).has_value());
        names.push_back(scale->preset().display_name);
    }
    shared->enable_scale_set();
    editor->preferences.view.browser_open = true;
    editor->set_view = true;
    draw(16);

    // Slot 1's label onto the lower half of slot 3's row (rows 28 points apart from y = 92).
    const std::string window = std::to_string(host->native_window());
    const auto move = [&](int px, int py) {
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + window + " " + std::to_string(px) + " " +
                                      std::to_string(py)));
        draw(2);
    };
    move(100, 92);
    ASSERT_TRUE(gui_test::xdotool("mousedown 1"));
    draw(2);
    for (int step = 1; step <= 4; ++step)
        move(100, 92 + (2 * 28 + 7) * step / 4);
    draw(12);
    const auto dragging = shot("set_drag");
    ASSERT_TRUE(gui_test::xdotool("mouseup 1"));
    draw(4);
    // The drop line in the accent colour under the third row, and the move carried out on release.
    EXPECT_GT(dragging.count(rgb_hex(DARK_ACCENT), 12, 158, 240, 168, 40), 100u);
    EXPECT_EQ(shared->snapshot().slots.at(2)->display_name, names[0]);
}

} // namespace
