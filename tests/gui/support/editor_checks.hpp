#pragma once
// What the editor tests of both plug-in formats share: a private HOME for the plug-in, the theme
// palettes and the checks of what an opened editor shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "x11_capture.hpp"

namespace gui_test {

// A private HOME with its own config and data folders, set before the plug-in is loaded. No MTS-ESP
// library is found there: the editor shows the unavailable status and nothing outside the test is touched.
class IsolatedHome : public ::testing::Environment {
public:
    // The folder is the temporary folder's `<prefix><pid>`.
    explicit IsolatedHome(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path preferences_path() const;

private:
    std::string prefix_;
    std::filesystem::path root_;
};

// Registers a home with gtest (which owns it) and returns it.
IsolatedHome& add_isolated_home(const std::string& prefix);

std::string read_file(const std::filesystem::path& path);

// The colours the checks look for in each theme.
struct Palette {
    Rgb panel, text, muted, accent;
};
extern const Palette dark;
extern const Palette light;

// A capture of `window`, saved as a PNG screenshot named `name`; an empty image (and a failure) if the
// server gave none.
Image capture_saved(Display& x, std::uintptr_t window, const std::string& name);

// The share of a region's pixels in a colour.
double share(const Image& image, Rgb colour, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1);

// A 420 x 350 editor in `palette`: panel-coloured header, main area and footer, the title, the theme
// switch and the power button on. `what` names the capture in failure messages.
void expect_theme(const Image& image, const Palette& palette, const char* what);

// The middle of the accent-coloured power icon in the footer; false when there is none.
bool find_power(const Image& image, Rgb accent, int& cx, int& cy);

} // namespace gui_test
