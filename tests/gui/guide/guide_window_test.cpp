// The guide dialogs and the playing-ideas popup drawn by the editor in a real X11/OpenGL window, read
// back from the server and saved as screenshots (build folder, screenshots/).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "editor/editor.hpp"
#include "velto_ui/window_host.hpp"
#include "x11_capture.hpp"

namespace {

using namespace harmel;
using gui_test::rgb_hex;

// The editor in a window of its own.
class GuideClient : public velto_ui::FrameClient {
public:
    explicit GuideClient(const std::filesystem::path& preferences)
        : editor(harmel_core::Shared::create(), HostRef{}, editor::Editor::Options{preferences, false}) {}
    void setup(ImGuiContext& context) override { editor.setup(context); }
    void frame(const velto_ui::FrameInfo& info) override {
        ++frames;
        editor.frame(info);
        if (after_frame) after_frame();
    }
    float zoom() const override { return editor.zoom(); }
    void logical_size(float& width, float& height) const override { editor.logical_size(width, height); }
    bool rebuild_fonts_if_needed(ImGuiContext& context) override {
        return editor.rebuild_fonts_if_needed(context);
    }

    editor::Editor editor;
    std::function<void()> after_frame;
    int frames = 0;
};

class GuideWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        folder = std::filesystem::temp_directory_path() / ("harmel-guide-window-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        open_window(1.0);
    }
    // (Re)opens the editor's window at an interface scale stored in its preferences.
    void open_window(double scale) {
        host.reset();
        client.reset();
        auto preferences = preferences::Preferences::defaults();
        preferences.view.scale = scale;
        ASSERT_TRUE(preferences.save_to(folder / "preferences.json").has_value());
        client = std::make_unique<GuideClient>(folder / "preferences.json");
        auto opened = velto_ui::WindowHost::open(*client, {});
        ASSERT_TRUE(opened.has_value()) << opened.error();
        host = std::move(*opened);
        host->show();
    }
    void TearDown() override {
        host.reset();
        client.reset();
        std::filesystem::remove_all(folder);
    }
    bool draw_frames(int n) {
        const int target = client->frames + n;
        return gui_test::pump_until([&] { host->idle(); }, [&] { return client->frames >= target; }, 5.0);
    }
    gui_test::Image shot(const std::string& name) {
        auto image = x.capture(host->native_window());
        if (!image) {
            ADD_FAILURE() << "no capture of " << name;
            return {};
        }
        EXPECT_FALSE(image->save_png(name).empty());
        return *image;
    }

    gui_test::Display x;
    std::filesystem::path folder;
    std::unique_ptr<GuideClient> client;
    std::unique_ptr<velto_ui::WindowHost> host;
};

// Rows of the image (in the middle band of columns) that hold text-coloured pixels.
int text_rows(const gui_test::Image& image, gui_test::Rgb text, std::uint32_t y0, std::uint32_t y1) {
    int rows = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        rows += image.count(text, 40, y, 380, y + 1, 40) > 0 ? 1 : 0;
    return rows;
}

TEST_F(GuideWindow, BothGuidesShowTheirTextInBothThemes) {
    struct Case {
        editor_model::OpenModal modal;
        bool dark;
        const char* name;
    };
    const Case cases[] = {
        {editor_model::OpenModal::ListeningGuide, true, "guide_listening_dark"},
        {editor_model::OpenModal::QuickGuide, true, "guide_quick_dark"},
        {editor_model::OpenModal::ListeningGuide, false, "guide_listening_light"},
        {editor_model::OpenModal::QuickGuide, false, "guide_quick_light"},
    };
    for (const Case& c : cases) {
        client->editor.preferences.view.dark = c.dark;
        client->editor.open_modal = editor_model::OpenModal::None;
        ASSERT_TRUE(draw_frames(2));
        const auto closed = shot(std::string(c.name) + "_before");
        client->editor.open_modal = c.modal;
        ASSERT_TRUE(draw_frames(4));
        const auto image = shot(c.name);
        ASSERT_EQ(image.width, 420u);
        const auto text = c.dark ? rgb_hex(0xEEEEE8) : rgb_hex(0x161715);
        // The dialog's text fills many rows of the middle of the window, far more than the bare editor.
        EXPECT_GT(text_rows(image, text, 60, 330), text_rows(closed, text, 60, 330) + 80) << c.name;
        EXPECT_EQ(client->editor.open_modal, c.modal);
    }
}

TEST_F(GuideWindow, FitsTheWindowAtDoubleScale) {
    open_window(2.0);
    client->editor.open_modal = editor_model::OpenModal::ListeningGuide;
    ASSERT_TRUE(draw_frames(5));
    const auto image = shot("guide_listening_200");
    ASSERT_EQ(image.width, 840u);
    ASSERT_EQ(image.height, 700u);
    // Text, drawn at twice the size, reaches down the window.
    EXPECT_GT(text_rows(image, rgb_hex(0xEEEEE8), 120, 660), 250);
}

// The guide's scroll area, found among the toolkit's windows by its id.
ImGuiWindow* guide_content() {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string(window->Name).find("listening-guide-content") != std::string::npos &&
            window->Active) {
            return window;
        }
    }
    return nullptr;
}

TEST_F(GuideWindow, TheWholeListeningGuideCanBeScrolledThrough) {
    client->editor.open_modal = editor_model::OpenModal::ListeningGuide;
    ASSERT_TRUE(draw_frames(4));
    float scroll = 0.0f;
    float scroll_max = -1.0f;
    client->after_frame = [&] {
        if (ImGuiWindow* content = guide_content()) {
            ImGui::SetScrollY(content, scroll);
            scroll_max = content->ScrollMax.y;
        }
    };
    ASSERT_TRUE(draw_frames(2));
    ASSERT_GT(scroll_max, 0.0f);
    const auto text = rgb_hex(0xEEEEE8);
    int page = 0;
    for (scroll = 0.0f; scroll < scroll_max + 250.0f; scroll += 250.0f, ++page) {
        ASSERT_TRUE(draw_frames(3));
        const auto image = shot("guide_listening_page_" + std::to_string(page));
        EXPECT_GT(text_rows(image, text, 110, 320), 60) << "page " << page;
    }
    EXPECT_GE(page, 4);
}

TEST_F(GuideWindow, PlayingIdeasPopupShowsTheHintBelowItsButton) {
    // The default scale is the factory 12 EDO, whose playing idea the scale panel offers.
    client->editor.preferences.view.dark = true;
    // The pointer away from the window: a tooltip would cover the place of the popup.
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync 1590 1190"));
    ASSERT_TRUE(draw_frames(3));
    const auto closed = shot("playing_ideas_closed");
    client->editor.preferences.view.listening_ideas = true;
    ImVec2 min(0, 0), max(0, 0);
    client->after_frame = [&] {
        ImGuiWindow* popup = ImGui::FindWindowByName("playing-ideas");
        if (popup == nullptr || !popup->Active) return;
        min = popup->Pos;
        max = ImVec2(popup->Pos.x + popup->Size.x, popup->Pos.y + popup->Size.y);
    };
    ASSERT_TRUE(draw_frames(3));
    const auto open = shot("playing_ideas_open");
    ASSERT_GT(max.y - min.y, 40.0f);
    ASSERT_LE(max.x, 420.0f);
    ASSERT_LE(max.y, 350.0f);
    const auto text = rgb_hex(0xEEEEE8);
    // The hint wraps over several lines inside the popup, where the closed editor shows little text.
    int open_rows = 0, closed_rows = 0;
    for (auto y = static_cast<std::uint32_t>(min.y); y < static_cast<std::uint32_t>(max.y); ++y) {
        const auto x0 = static_cast<std::uint32_t>(min.x), x1 = static_cast<std::uint32_t>(max.x);
        open_rows += open.count(text, x0, y, x1, y + 1, 40) > 0 ? 1 : 0;
        closed_rows += closed.count(text, x0, y, x1, y + 1, 40) > 0 ? 1 : 0;
    }
    EXPECT_GT(open_rows, closed_rows + 20);
}

} // namespace
