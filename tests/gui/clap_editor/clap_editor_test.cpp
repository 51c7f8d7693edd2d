// Harmel's editor as a host sees it: loaded from the built binary, opened through the CLAP gui
// extension in an X11 window of the test's own, driven by the host timer, looked at through the
// X server's pixels (XGetImage on the parent window) and clicked through XTest.
#include <gtest/gtest.h>

#include <filesystem>

#include "clap_host.hpp"
#include "editor_checks.hpp"
#include "x11_capture.hpp"

namespace {

using gui_test::dark;
using gui_test::expect_theme;
using gui_test::find_power;
using gui_test::Image;
using gui_test::light;
using gui_test::share;

gui_test::IsolatedHome& home = gui_test::add_isolated_home("harmel-gui-");

class ClapEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        std::error_code ec;
        std::filesystem::remove(home.preferences_path(), ec);
        auto loaded = clap_standalone::Library::load(HARMEL_PLUGIN_PATH);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        library = *loaded;
    }

    struct Opened {
        std::unique_ptr<clap_standalone::Instance> instance;
        std::uintptr_t parent = 0;
    };

    Opened open(std::int32_t x_position = 0) {
        Opened o;
        auto created = library->create(library);
        EXPECT_TRUE(created.has_value()) << (created ? "" : created.error());
        if (!created) return o;
        o.instance = std::move(*created);
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(o.instance->editor_size(w, h));
        o.parent = x.create_parent(w, h, x_position, 0);
        auto opened = o.instance->open_editor(o.parent);
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
        return o;
    }

    // Lets the host timer drive the editor for a while.
    void run(std::initializer_list<clap_standalone::Instance*> instances, double seconds) {
        gui_test::pump_until([&] { for (auto* i : instances) i->pump(); }, [] { return false; }, seconds);
    }

    Image capture(std::uintptr_t parent, const std::string& name) { return gui_test::capture_saved(x, parent, name); }

    gui_test::Display x;
    std::shared_ptr<clap_standalone::Library> library;
};

TEST_F(ClapEditorTest, OpensAt420By350InTheDarkThemeByDefault) {
    auto o = open();
    ASSERT_TRUE(o.instance);
    run({o.instance.get()}, 0.6);
    const auto children = x.children(o.parent);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(x.name(children[0]), "Velto Harmel");
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(x.geometry(children[0], w, h));
    EXPECT_EQ(w, 420u);
    EXPECT_EQ(h, 350u);
    expect_theme(capture(o.parent, "clap_editor_dark"), dark, "dark");
    o.instance.reset();
    x.destroy(o.parent);
}

TEST_F(ClapEditorTest, ThemeSwitchChangesColoursAndIsSavedInPreferences) {
    auto o = open();
    ASSERT_TRUE(o.instance);
    run({o.instance.get()}, 0.5);
    // The switch's centre is 24 points from the right edge, in the middle of the 40-point header.
    ASSERT_TRUE(gui_test::click(x.children(o.parent).at(0), 420 - 24, 20));
    run({o.instance.get()}, 0.5);
    // Move the pointer away so the hovered fill does not cover the icon.
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(o.parent) + " 200 200"));
    run({o.instance.get()}, 0.4);
    expect_theme(capture(o.parent, "clap_editor_light"), light, "light");
    const std::string saved = gui_test::read_file(home.preferences_path());
    EXPECT_NE(saved.find("\"dark\": false"), std::string::npos) << saved;

    // Reopening the editor keeps the light theme.
    o.instance->close_editor();
    x.destroy(o.parent);
    auto again = open();
    ASSERT_TRUE(again.instance);
    run({again.instance.get()}, 0.6);
    expect_theme(capture(again.parent, "clap_editor_light_reopened"), light, "light reopened");
    again.instance.reset();
    x.destroy(again.parent);
}

TEST_F(ClapEditorTest, PowerButtonReachesTheHostAsOneCompleteEditOfMtsEnabled) {
    auto o = open();
    ASSERT_TRUE(o.instance);
    run({o.instance.get()}, 0.5);
    auto id = o.instance->param_id("MTS Master Enabled");
    ASSERT_TRUE(id.has_value()) << id.error();
    ASSERT_EQ(o.instance->param_value(*id).value_or(-1), 1.0);
    int cx = 0, cy = 0;
    ASSERT_TRUE(find_power(capture(o.parent, "clap_editor_power_on"), dark.accent, cx, cy));
    o.instance->take_param_events();

    ASSERT_TRUE(gui_test::click(x.children(o.parent).at(0), cx, cy));
    run({o.instance.get()}, 0.6);
    using K = clap_standalone::ParamEvent::Kind;
    const auto events = o.instance->take_param_events();
    EXPECT_EQ(events, (std::vector<clap_standalone::ParamEvent>{{K::begin, *id, 0}, {K::value, *id, 0.0}, {K::end, *id, 0}}));
    EXPECT_EQ(o.instance->param_value(*id).value_or(-1), 0.0);
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(o.parent) + " 200 200"));
    run({o.instance.get()}, 0.3);
    const Image off = capture(o.parent, "clap_editor_power_off");
    EXPECT_EQ(off.count(dark.accent, 300, 326, 420, 350, 24), 0u);
    o.instance.reset();
    x.destroy(o.parent);
}

TEST_F(ClapEditorTest, ATextFieldTakesTheKeyboardFocusSoTypedKeysReachItAndNotTheHost) {
    auto o = open();
    ASSERT_TRUE(o.instance);
    run({o.instance.get()}, 0.5);
    auto id = o.instance->param_id("Reference Frequency");
    ASSERT_TRUE(id.has_value()) << id.error();
    const std::uintptr_t editor = x.children(o.parent).at(0);
    const std::uintptr_t focus_before = x.focused_window();
    ASSERT_NE(focus_before, editor);

    struct Case {
        const char* name;
        const char* typed; // xdotool key names
        const char* finish;
        double expected_hz;
    };
    const Case cases[] = {
        {"Return commits", "4 3 2", "Return", 432.0},
        {"keypad Enter commits", "4 5 KP_0", "KP_Enter", 450.0},
        {"Escape cancels", "4 7 0", "Escape", 450.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x.take_key_presses(o.parent);
        // Double-clicking the reference frequency turns it into a text field.
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(editor) + " 200 200"));
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(editor) + " 58 338"));
        run({o.instance.get()}, 0.15);
        ASSERT_TRUE(gui_test::xdotool("click --repeat 2 --delay 60 1"));
        run({o.instance.get()}, 0.3);
        EXPECT_EQ(x.focused_window(), editor);
        // The pointer leaves: without a window manager the keyboard would follow it, unless the editor holds
        // the focus.
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync 900 900"));
        ASSERT_TRUE(gui_test::xdotool(std::string("key --delay 40 ") + c.typed + " " + c.finish));
        run({o.instance.get()}, 0.4);
        EXPECT_NEAR(o.instance->param_value(*id).value_or(-1), c.expected_hz, 1e-6);
        // Editing ended: the focus is where it was, and the host's window saw none of the keys.
        EXPECT_EQ(x.focused_window(), focus_before);
        EXPECT_TRUE(x.take_key_presses(o.parent).empty());
    }
    o.instance.reset();
    x.destroy(o.parent);
}

TEST_F(ClapEditorTest, TwoEditorsOfTwoInstancesWorkIndependently) {
    auto a = open(0);
    auto b = open(430);
    ASSERT_TRUE(a.instance && b.instance);
    run({a.instance.get(), b.instance.get()}, 0.6);
    expect_theme(capture(a.parent, "clap_editor_two_a"), dark, "a");
    expect_theme(capture(b.parent, "clap_editor_two_b"), dark, "b");
    // Turn tuning output off in b only.
    int cx = 0, cy = 0;
    ASSERT_TRUE(find_power(capture(b.parent, "clap_editor_two_b_before"), dark.accent, cx, cy));
    ASSERT_TRUE(gui_test::click(x.children(b.parent).at(0), cx, cy));
    run({a.instance.get(), b.instance.get()}, 0.6);
    const auto id = a.instance->param_id("MTS Master Enabled").value_or(0);
    EXPECT_EQ(a.instance->param_value(id).value_or(-1), 1.0);
    EXPECT_EQ(b.instance->param_value(id).value_or(-1), 0.0);
    EXPECT_TRUE(a.instance->take_param_events().empty());
    // Closing a leaves b drawing.
    a.instance.reset();
    run({b.instance.get()}, 0.3);
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(b.parent) + " 200 200"));
    run({b.instance.get()}, 0.3);
    const Image after = capture(b.parent, "clap_editor_two_b_after");
    EXPECT_GT(share(after, dark.panel, 0, 60, 420, 300), 0.6);
    b.instance.reset();
    x.destroy(a.parent);
    x.destroy(b.parent);
}

} // namespace
