#include "editor_checks.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace gui_test {

void IsolatedHome::SetUp() {
    root_ = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("HARMEL_MTS_LIBRARY", (root_ / "no-libMTS.so").c_str(), 1);
}

void IsolatedHome::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path IsolatedHome::preferences_path() const {
    return root_ / "config" / "veltoaudio" / "harmel" / "preferences.json";
}

IsolatedHome& add_isolated_home(const std::string& prefix) {
    auto* home = new IsolatedHome(prefix);
    ::testing::AddGlobalTestEnvironment(home);
    return *home;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const Palette dark{rgb_hex(0x202220), rgb_hex(0xEEEEE8), rgb_hex(0xA7AAA1), rgb_hex(0xFFAD5C)};
const Palette light{rgb_hex(0xF6F6F2), rgb_hex(0x161715), rgb_hex(0x4A4D46), rgb_hex(0xA63D05)};

Image capture_saved(Display& x, std::uintptr_t window, const std::string& name) {
    auto image = x.capture(window);
    EXPECT_TRUE(image.has_value()) << "no capture for " << name;
    if (!image) return {};
    std::cout << "screenshot: " << image->save_png(name) << "\n";
    return *image;
}

double share(const Image& image, Rgb colour, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    return static_cast<double>(image.count(colour, x0, y0, x1, y1)) / static_cast<double>((x1 - x0) * (y1 - y0));
}

void expect_theme(const Image& image, const Palette& p, const char* what) {
    SCOPED_TRACE(what);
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

bool find_power(const Image& image, Rgb accent, int& cx, int& cy) {
    long sx = 0, sy = 0, n = 0;
    for (std::uint32_t y = 326; y < image.height; ++y)
        for (std::uint32_t x = 300; x < image.width; ++x)
            if (distance(image.at(x, y), accent) <= 24) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0) return false;
    cx = static_cast<int>(sx / n);
    cy = static_cast<int>(sy / n);
    return true;
}

} // namespace gui_test
