// The library inside the real editor (Harmel.so opened through CLAP in a window of the test's own), used
// from the keyboard and with the pointer through XTest; the outcome is read back from the plug-in's state.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap_host.hpp"
#include "editor_checks.hpp"
#include "x11_capture.hpp"

namespace {

gui_test::IsolatedHome& home = gui_test::add_isolated_home("harmel-library-keys-");

class LibraryKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        std::error_code ec;
        std::filesystem::remove(home.preferences_path(), ec);
        auto loaded = clap_standalone::Library::load(HARMEL_PLUGIN_PATH);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        library = *loaded;
        auto created = library->create(library);
        ASSERT_TRUE(created.has_value()) << created.error();
        instance = std::move(*created);
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE(instance->editor_size(w, h));
        parent = x.create_parent(w, h, 0, 0);
        auto opened = instance->open_editor(parent);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        run(0.5);
        editor = x.children(parent).at(0);
        // Keys go where the pointer is (no window manager): keep it over the editor's empty footer middle.
        move(260, 300);
    }
    void TearDown() override {
        instance.reset();
        if (parent != 0) x.destroy(parent);
    }
    void run(double seconds) {
        gui_test::pump_until([&] { instance->pump(); }, [] { return false; }, seconds);
    }
    void move(int px, int py) {
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(editor) + " " + std::to_string(px) +
                                      " " + std::to_string(py)));
        run(0.1);
    }
    void keys(const std::string& names) {
        ASSERT_TRUE(gui_test::xdotool("key --delay 60 " + names));
        run(0.3);
    }
    // The display names of the project's slots (empty text for an empty slot), from the saved state.
    std::vector<std::string> slots() {
        const auto bytes = instance->save_state();
        EXPECT_TRUE(bytes.has_value());
        if (!bytes) return {};
        const std::string text(bytes->begin(), bytes->end());
        const auto start = text.find('{');
        if (start == std::string::npos) return {};
        const auto state = nlohmann::json::parse(text.substr(start));
        const auto project = nlohmann::json::parse(state.at("fields").at("harmel-project-v1").get<std::string>());
        std::vector<std::string> names;
        for (const auto& slot : project.at("slots"))
            names.push_back(slot.is_null() ? std::string() : slot.at("display_name").get<std::string>());
        while (!names.empty() && names.back().empty()) names.pop_back();
        return names;
    }
    // Presses at one point, moves there in steps and releases at the other, letting the editor draw between.
    void drag(int x0, int y0, int x1, int y1) {
        move(x0, y0);
        ASSERT_TRUE(gui_test::xdotool("mousedown 1"));
        run(0.1);
        for (int step = 1; step <= 5; ++step)
            move(x0 + (x1 - x0) * step / 5, y0 + (y1 - y0) * step / 5);
        gui_test::capture_saved(x, parent, "library_keys_dragging");
        ASSERT_TRUE(gui_test::xdotool("mouseup 1"));
        run(0.4);
    }

    gui_test::Display x;
    std::shared_ptr<clap_standalone::Library> library;
    std::unique_ptr<clap_standalone::Instance> instance;
    std::uintptr_t parent = 0;
    std::uintptr_t editor = 0;
};

// Geometry at the base size (420 x 350): the library list's first rows and the "Scale set" tab.
constexpr int ROW_X = 70;
constexpr int FIRST_ROW_Y = 131;
constexpr int ROW_HEIGHT = 17;
constexpr int SET_TAB_X = 48, SET_TAB_Y = 58;

bool is_harmonic_series(const std::string& name) { return name.find("armonics") != std::string::npos; }

TEST_F(LibraryKeys, ControlBSearchArrowsAndRightAddWhileARowDraggedOntoTheSetTabAppends) {
    ASSERT_EQ(slots(), std::vector<std::string>{"12 EDO"});
    // Ctrl+B opens the library with the search field focused: typed text filters the list at once.
    keys("ctrl+b");
    keys("h a r m o n i c s");
    gui_test::capture_saved(x, parent, "library_keys_search");

    // Down leaves the search field for the first row; with one scale loaded, choosing loads it at once.
    keys("Down");
    const auto first = slots();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(is_harmonic_series(first[0])) << first[0];
    keys("Down");
    const auto second = slots();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(is_harmonic_series(second[0])) << second[0];
    EXPECT_NE(second[0], first[0]);
    keys("Up");
    EXPECT_EQ(slots(), first);

    // A row dragged onto the "Scale set" tab is appended to the Set (the library list stays in view).
    drag(ROW_X, FIRST_ROW_Y + ROW_HEIGHT, SET_TAB_X, SET_TAB_Y);
    EXPECT_EQ(slots(), (std::vector<std::string>{first[0], second[0]}));

    // With a Set in use, Right adds the highlighted row to it: the appended scale, now on show.
    move(260, 300);
    keys("Right");
    EXPECT_EQ(slots(), (std::vector<std::string>{first[0], second[0], second[0]}));
    gui_test::capture_saved(x, parent, "library_keys_added");
}

} // namespace
