// The window host under Xvfb, with a small frame client of the test's own: top-level and embedded
// windows, what they show (read back from the X server), sizing by zoom, input through XTest, key
// hand-over to the host's window, and two windows with their own ImGui contexts side by side.
#include <gtest/gtest.h>

#include <imgui.h>

#include <memory>

#include "velto_ui/embedded_editor.hpp"
#include "velto_ui/window_host.hpp"
#include "x11_capture.hpp"

namespace {

using gui_test::Rgb;
using gui_test::rgb_hex;

// Fills the window with one colour and draws a square button (id "press") at 40,40 points, 80 x 60.
class ColourClient : public velto_ui::FrameClient {
public:
    explicit ColourClient(std::uint32_t fill, std::uint32_t button = 0x2060C0) : fill_(fill), button_(button) {}
    void setup(ImGuiContext& context) override {
        setup_context = &context;
        ImGui::GetIO().Fonts->AddFontDefault();
    }
    void frame(const velto_ui::FrameInfo& info) override {
        ++frames;
        last_info = info;
        frame_context = ImGui::GetCurrentContext();
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, colour(fill_));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::SetCursorScreenPos(ImVec2(40, 40));
        ImGui::PushStyleColor(ImGuiCol_Button, colour(button_));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(button_));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(button_));
        if (ImGui::Button("##press", ImVec2(80, 60))) ++clicks;
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::PopStyleColor(3);
        // An animation: a bar that grows one point per frame.
        if (animate) {
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 200), ImVec2(static_cast<float>(frames % 400), 204),
                                                      IM_COL32(255, 173, 92, 255));
        }
        if (ImGui::IsKeyPressed('B') && ImGui::GetIO().KeyCtrl) ++ctrl_b;
        ImGui::End();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    }
    float zoom() const override { return zoom_value; }
    void logical_size(float& width, float& height) const override {
        width = 420;
        height = 350;
    }
    bool captures_key(std::uint32_t key) const override { return key == 'z'; }

    float zoom_value = 1.0f;
    bool animate = false;
    int frames = 0;
    int clicks = 0;
    int ctrl_b = 0;
    velto_ui::FrameInfo last_info;
    ImGuiContext* setup_context = nullptr;
    ImGuiContext* frame_context = nullptr;

private:
    static ImVec4 colour(std::uint32_t hex) {
        return ImVec4(static_cast<float>((hex >> 16) & 0xFF) / 255.0f, static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(hex & 0xFF) / 255.0f, 1.0f);
    }
    std::uint32_t fill_, button_;
};

class WindowHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
    // Pumps until the client has drawn `n` more frames.
    static bool draw_frames(velto_ui::WindowHost& host, ColourClient& client, int n) {
        const int target = client.frames + n;
        return gui_test::pump_until([&] { host.idle(); }, [&] { return client.frames >= target; }, 5.0);
    }
    // A shown window for `client` inside `parent` (0: top level); null, with the failure reported, when
    // it cannot be opened.
    static std::unique_ptr<velto_ui::WindowHost> open_shown(ColourClient& client, std::uintptr_t parent = 0) {
        velto_ui::WindowOptions options;
        options.parent = parent;
        auto opened = velto_ui::WindowHost::open(client, options);
        EXPECT_TRUE(opened.has_value()) << opened.error();
        if (!opened) return nullptr;
        (*opened)->show();
        return std::move(*opened);
    }
    gui_test::Display x;
};

TEST_F(WindowHostTest, TopLevelWindowShowsTheClientAtItsSizeAndName) {
    ColourClient client(0x202220);
    const auto opened = open_shown(client);
    ASSERT_TRUE(opened);
    auto& host = *opened;
    ASSERT_TRUE(draw_frames(host, client, 3));
    EXPECT_EQ(client.setup_context, client.frame_context);
    EXPECT_EQ(client.last_info.width_px, 420.0f);
    EXPECT_EQ(client.last_info.height_px, 350.0f);

    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(x.geometry(host.native_window(), w, h));
    EXPECT_EQ(w, 420u);
    EXPECT_EQ(h, 350u);
    EXPECT_EQ(x.name(host.native_window()), "Velto Harmel");

    auto image = x.capture(host.native_window());
    ASSERT_TRUE(image.has_value());
    image->save_png("window_host_top_level");
    EXPECT_EQ(gui_test::to_string(image->at(5, 5)), "#202220");
    EXPECT_EQ(gui_test::to_string(image->at(400, 330)), "#202220");
    EXPECT_EQ(gui_test::to_string(image->at(80, 70)), "#2060C0"); // inside the button
}

TEST_F(WindowHostTest, EmbeddedWindowDrawsInsideTheParentAndFollowsZoom) {
    const auto parent = x.create_parent(900, 800);
    ColourClient client(0xF6F6F2, 0xA63D05);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    bool accept = true;
    velto_ui::WindowOptions options;
    options.parent = parent;
    options.request_resize = [&](std::uint32_t w, std::uint32_t h) {
        asked.emplace_back(w, h);
        return accept;
    };
    auto opened = velto_ui::WindowHost::open(client, options);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    auto& host = **opened;
    host.show();
    ASSERT_TRUE(draw_frames(host, client, 3));
    const auto children = x.children(parent);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], host.native_window());

    auto image = x.capture(parent);
    ASSERT_TRUE(image.has_value());
    image->save_png("window_host_embedded");
    EXPECT_EQ(gui_test::to_string(image->at(10, 10)), "#F6F6F2");
    EXPECT_EQ(gui_test::to_string(image->at(80, 70)), "#A63D05");
    EXPECT_EQ(gui_test::to_string(image->at(600, 600)), "#000000"); // the parent outside the editor

    // Zoom 1.5: the host is asked for 630 x 525 and the window follows; drawing scales with it.
    client.zoom_value = 1.5f;
    ASSERT_TRUE(draw_frames(host, client, 3));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(630u, 525u));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui_test::pump_until([&] { host.idle(); },
                                     [&] { return x.geometry(host.native_window(), w, h) && w == 630u; }, 3.0));
    EXPECT_EQ(h, 525u);
    ASSERT_TRUE(draw_frames(host, client, 3));
    image = x.capture(parent);
    ASSERT_TRUE(image.has_value());
    image->save_png("window_host_embedded_150");
    EXPECT_EQ(gui_test::to_string(image->at(150, 130)), "#A63D05"); // (100, 87) points
    EXPECT_EQ(gui_test::to_string(image->at(620, 515)), "#F6F6F2");

    // A host that refuses keeps the size and is asked once, not every frame.
    accept = false;
    client.zoom_value = 2.0f;
    ASSERT_TRUE(draw_frames(host, client, 5));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], std::make_pair(840u, 700u));
    ASSERT_TRUE(x.geometry(host.native_window(), w, h));
    EXPECT_EQ(w, 630u);
    x.destroy(parent);
}

TEST_F(WindowHostTest, ClickThroughXTestReachesTheClientExactlyOnce) {
    const auto parent = x.create_parent(420, 350);
    ColourClient client(0x202220);
    const auto opened = open_shown(client, parent);
    ASSERT_TRUE(opened);
    auto& host = *opened;
    ASSERT_TRUE(draw_frames(host, client, 2));
    // Press and release arrive between two frames; both must still be seen.
    ASSERT_TRUE(gui_test::click(host.native_window(), 80, 70));
    EXPECT_TRUE(gui_test::pump_until([&] { host.idle(); }, [&] { return client.clicks == 1; }, 3.0));
    ASSERT_TRUE(draw_frames(host, client, 5));
    EXPECT_EQ(client.clicks, 1);
    // A click outside the button does nothing.
    ASSERT_TRUE(gui_test::click(host.native_window(), 300, 300));
    ASSERT_TRUE(draw_frames(host, client, 5));
    EXPECT_EQ(client.clicks, 1);
    x.destroy(parent);
}

TEST_F(WindowHostTest, KeysTheClientDoesNotCaptureAlsoReachTheParent) {
    const auto parent = x.create_parent(420, 350);
    ColourClient client(0x202220);
    const auto opened = open_shown(client, parent);
    ASSERT_TRUE(opened);
    auto& host = *opened;
    ASSERT_TRUE(draw_frames(host, client, 2));
    x.take_key_presses(parent);
    // Without a window manager the keyboard follows the pointer: put it over the editor.
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(host.native_window()) + " 200 200"));
    ASSERT_TRUE(gui_test::xdotool("key --delay 20 z space ctrl+b"));
    EXPECT_TRUE(gui_test::pump_until([&] { host.idle(); }, [&] { return client.ctrl_b == 1; }, 3.0));
    ASSERT_TRUE(draw_frames(host, client, 3));
    const auto keys = x.take_key_presses(parent);
    // "z" stays with the editor; the others go on to the host as well (modifiers too: its shortcuts need them).
    EXPECT_EQ(keys, (std::vector<std::string>{"space", "Control_L", "b"}));
    x.destroy(parent);
}

TEST_F(WindowHostTest, TwoWindowsDrawIndependently) {
    const auto parent_a = x.create_parent(420, 350, 0, 0);
    const auto parent_b = x.create_parent(420, 350, 430, 0);
    ColourClient a(0x171817), b(0xE8E8E5);
    velto_ui::WindowOptions options;
    options.parent = parent_a;
    auto host_a = velto_ui::WindowHost::open(a, options);
    options.parent = parent_b;
    auto host_b = velto_ui::WindowHost::open(b, options);
    ASSERT_TRUE(host_a && host_b);
    (*host_a)->show();
    (*host_b)->show();
    auto pump = [&] {
        (*host_a)->idle();
        (*host_b)->idle();
    };
    ASSERT_TRUE(gui_test::pump_until(pump, [&] { return a.frames >= 3 && b.frames >= 3; }, 5.0));
    EXPECT_NE(a.frame_context, b.frame_context);
    EXPECT_EQ(a.frame_context, a.setup_context);
    EXPECT_EQ(b.frame_context, b.setup_context);
    ASSERT_TRUE(gui_test::click((*host_b)->native_window(), 80, 70));
    EXPECT_TRUE(gui_test::pump_until(pump, [&] { return b.clicks == 1; }, 3.0));
    EXPECT_EQ(a.clicks, 0);
    EXPECT_EQ(gui_test::to_string(x.capture(parent_a)->at(5, 5)), "#171817");
    EXPECT_EQ(gui_test::to_string(x.capture(parent_b)->at(5, 5)), "#E8E8E5");
    // Closing one leaves the other drawing.
    host_a->reset();
    const int before = b.frames;
    ASSERT_TRUE(gui_test::pump_until([&] { (*host_b)->idle(); }, [&] { return b.frames >= before + 3; }, 3.0));
    x.destroy(parent_a);
    x.destroy(parent_b);
}

TEST_F(WindowHostTest, RedrawsWithoutInputAboutEvery33Milliseconds) {
    ColourClient client(0x202220);
    const auto opened = open_shown(client);
    ASSERT_TRUE(opened);
    auto& host = *opened;
    ASSERT_TRUE(draw_frames(host, client, 2));
    // Idle called every 5 ms for 0.5 s: frames come from the 33 ms pacing, not from every idle.
    int idles = 0;
    const int before = client.frames;
    gui_test::pump_until([&] { host.idle(), ++idles; }, [] { return false; }, 0.5);
    const int drawn = client.frames - before;
    EXPECT_GE(drawn, 5);
    EXPECT_LT(drawn, idles / 2);
}

TEST_F(WindowHostTest, IdleFramesAreBuiltButOnlyChangedOnesAreRendered) {
    const auto parent = x.create_parent(420, 350);
    ColourClient client(0x202220);
    const auto opened = open_shown(client, parent);
    ASSERT_TRUE(opened);
    auto& host = *opened;
    ASSERT_TRUE(draw_frames(host, client, 3));
    // Idle: frames keep coming every 33 ms, but none differs from the screen, so none is rendered.
    auto run = [&](double seconds) { gui_test::pump_until([&] { host.idle(); }, [] { return false; }, seconds); };
    const std::uint64_t built = host.frames_drawn(), presented = host.frames_presented();
    run(0.5);
    EXPECT_GE(host.frames_drawn() - built, 10u);
    EXPECT_EQ(host.frames_presented(), presented);
    // An animation is rendered every frame, and what is on screen is the latest picture.
    client.animate = true;
    const std::uint64_t built_animating = host.frames_drawn(), presented_animating = host.frames_presented();
    run(0.5);
    const std::uint64_t animated = host.frames_drawn() - built_animating;
    EXPECT_GE(animated, 10u);
    EXPECT_GE(host.frames_presented() - presented_animating + 1, animated);
    const auto bar_shown = x.capture(parent);
    ASSERT_TRUE(bar_shown);
    EXPECT_GT(bar_shown->count(rgb_hex(0xFFAD5C), 0, 200, 400, 204), 0u);
    // The end of the animation is a change too: the screen follows it, then rests again.
    client.animate = false;
    ASSERT_TRUE(draw_frames(host, client, 3));
    const auto bar_gone = x.capture(parent);
    ASSERT_TRUE(bar_gone);
    EXPECT_EQ(bar_gone->count(rgb_hex(0xFFAD5C), 0, 200, 420, 204), 0u);
    const std::uint64_t presented_after = host.frames_presented();
    run(0.3);
    EXPECT_EQ(host.frames_presented(), presented_after);
    // Input that changes nothing visible in this client (a click on its button) is still answered.
    ASSERT_TRUE(gui_test::click(host.native_window(), 80, 70));
    EXPECT_TRUE(gui_test::pump_until([&] { host.idle(); }, [&] { return client.clicks == 1; }, 3.0));
    x.destroy(parent);
}

TEST_F(WindowHostTest, KeysFromTheHostAreAnsweredByTheClientAndAppliedOnceWithTheWindowsOwn) {
    const auto parent = x.create_parent(420, 350);
    ColourClient client(0x202220);
    const auto opened = open_shown(client, parent);
    ASSERT_TRUE(opened);
    auto& host = *opened;
    ASSERT_TRUE(draw_frames(host, client, 2));
    using velto_plugin::framework::HostKey;
    auto key = [](std::uint32_t k, bool ctrl) {
        HostKey h;
        h.key = k;
        h.ctrl_down = ctrl;
        return h;
    };
    // The client keeps "z" only (its undo key), upper case included.
    EXPECT_TRUE(host.host_key(key('z', true)));
    EXPECT_TRUE(host.host_key(key('Z', false)));
    EXPECT_FALSE(host.host_key(key('b', true)));
    EXPECT_FALSE(host.host_key(key(HostKey::left, false)));
    EXPECT_TRUE(gui_test::pump_until([&] { host.idle(); }, [&] { return client.ctrl_b == 1; }, 3.0));
    // Ctrl+B from the window and the same press handed over by the host right after: one press.
    gui_test::pump_until([&] { host.idle(); }, [] { return false; }, 0.3);
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(host.native_window()) + " 200 200"));
    ASSERT_TRUE(gui_test::xdotool("key ctrl+b"));
    EXPECT_TRUE(gui_test::pump_until([&] { host.idle(); }, [&] { return client.ctrl_b == 2; }, 3.0));
    EXPECT_FALSE(host.host_key(key('b', true)));
    ASSERT_TRUE(draw_frames(host, client, 5));
    EXPECT_EQ(client.ctrl_b, 2);
    x.destroy(parent);
}

TEST_F(WindowHostTest, EmbeddedEditorAttachesAndReportsItsSize) {
    auto client = std::make_unique<ColourClient>(0x202220);
    client->zoom_value = 1.25f;
    velto_ui::EmbeddedEditor editor(std::move(client), nullptr);
    std::uint32_t w = 0, h = 0;
    editor.size(w, h); // before attach: from the client
    EXPECT_EQ(w, 525u);
    EXPECT_EQ(h, 438u);
    EXPECT_FALSE(editor.set_size(800, 600));
    EXPECT_TRUE(editor.set_size(525, 438));
    EXPECT_EQ(editor.connection_fd(), -1);
    EXPECT_FALSE(editor.attach(0));

    const auto parent = x.create_parent(525, 438);
    ASSERT_TRUE(editor.attach(parent)) << editor.last_error();
    EXPECT_GE(editor.connection_fd(), 0);
    auto& c = static_cast<ColourClient&>(editor.client());
    ASSERT_TRUE(gui_test::pump_until([&] { editor.idle(); }, [&] { return c.frames >= 3; }, 5.0));
    std::uint32_t cw = 0, ch = 0;
    ASSERT_TRUE(x.geometry(editor.window()->native_window(), cw, ch));
    EXPECT_EQ(cw, 525u);
    EXPECT_EQ(ch, 438u);
    EXPECT_EQ(gui_test::to_string(x.capture(parent)->at(520, 430)), "#202220");
    x.destroy(parent);
}

TEST_F(WindowHostTest, HostDestroyingItsWindowFirstOrGivingABadOneDoesNotEndTheProcess) {
    ColourClient client(0x202220);
    velto_ui::WindowOptions options;
    options.parent = 0x7ffffff0; // no such window
    auto refused = velto_ui::WindowHost::open(client, options);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Cannot create the editor window: the host's window does not exist");

    const auto parent = x.create_parent(420, 350);
    options.parent = parent;
    auto opened = velto_ui::WindowHost::open(client, options);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    (*opened)->show();
    ASSERT_TRUE(draw_frames(**opened, client, 2));
    x.destroy(parent); // takes our window with it
    for (int i = 0; i < 10; ++i) (*opened)->idle();
    opened->reset();
    SUCCEED() << "still running";
}

} // namespace
