// Harmel's editor as a host sees it: loaded from the built binary, opened through the CLAP gui
// extension in an X11 window of the test's own, driven by the host timer, looked at through the
// X server's pixels (XGetImage on the parent window) and clicked through XTest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "clap_host.hpp"
#include "x11_capture.hpp"

namespace {

using gui_test::Image;
using gui_test::Rgb;
using gui_test::rgb_hex;

struct Palette {
    Rgb panel, text, muted, accent;
};
const Palette dark{rgb_hex(0x202220), rgb_hex(0xEEEEE8), rgb_hex(0xA7AAA1), rgb_hex(0xFFAD5C)};
const Palette light{rgb_hex(0xF6F6F2), rgb_hex(0x161715), rgb_hex(0x4A4D46), rgb_hex(0xA63D05)};

// A private HOME with its own config and data folders, set before the plug-in is loaded.
class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("harmel-gui-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        // No MTS-ESP library: the editor shows the unavailable status; nothing outside the test is touched.
        ::setenv("HARMEL_MTS_LIBRARY", (root / "no-libMTS.so").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    static inline std::filesystem::path root;
};
const auto* const home = ::testing::AddGlobalTestEnvironment(new IsolatedHome);

std::filesystem::path preferences_path() { return IsolatedHome::root / "config" / "veltoaudio" / "harmel" / "preferences.json"; }

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ClapEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        std::error_code ec;
        std::filesystem::remove(preferences_path(), ec);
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

    Image capture(std::uintptr_t parent, const std::string& name) {
        auto image = x.capture(parent);
        EXPECT_TRUE(image.has_value());
        if (!image) return {};
        std::cout << "screenshot: " << image->save_png(name) << "\n";
        return *image;
    }

    // The share of a region's pixels in a colour.
    static double share(const Image& image, Rgb colour, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                        std::uint32_t y1) {
        return static_cast<double>(image.count(colour, x0, y0, x1, y1)) / static_cast<double>((x1 - x0) * (y1 - y0));
    }

    static void expect_theme(const Image& image, const Palette& p, const char* theme) {
        SCOPED_TRACE(theme);
        ASSERT_EQ(image.width, 420u);
        ASSERT_EQ(image.height, 350u);
        // Header (40 points), main area and footer (last 24 points) all stand on the panel colour.
        EXPECT_GT(share(image, p.panel, 0, 0, 420, 40), 0.6);
        EXPECT_GT(share(image, p.panel, 0, 60, 420, 300), 0.6);
        EXPECT_GT(share(image, p.panel, 0, 326, 420, 350), 0.5);
        // The title "harmel" in the text colour at the left of the header.
        EXPECT_GT(image.count(p.text, 12, 8, 100, 32, 24), 10u);
        // The theme switch at the right end of the header: moon in muted (dark) or sun in muted (light).
        EXPECT_GT(image.count(p.muted, 382, 6, 410, 34, 24), 5u);
        // The power button, on: the accent colour in the footer's right part.
        EXPECT_GT(image.count(p.accent, 360, 326, 400, 350, 24), 5u);
    }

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
    const std::string saved = read_file(preferences_path());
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

// Finds the middle of the accent-coloured power icon in the footer.
bool find_power(const Image& image, Rgb accent, int& cx, int& cy) {
    long sx = 0, sy = 0, n = 0;
    for (std::uint32_t y = 326; y < image.height; ++y)
        for (std::uint32_t x = 300; x < image.width; ++x)
            if (gui_test::distance(image.at(x, y), accent) <= 24) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0) return false;
    cx = static_cast<int>(sx / n);
    cy = static_cast<int>(sy / n);
    return true;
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
