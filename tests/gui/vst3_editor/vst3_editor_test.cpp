// Harmel's editor through the VST3 plug view, as a Linux DAW opens it: the built binary's factory,
// the single component and its edit controller, createView("editor") attached to an X11 window of the
// test's own, driven by the host's run loop (a timer and the X connection's descriptor), looked at
// through the X server's pixels and clicked through XTest.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <travesty/component.h>
#include <travesty/factory.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "editor_checks.hpp"
#include "vst3_host_frame.hpp"
#include "x11_capture.hpp"

namespace {

using gui_test::dark;
using gui_test::Image;
using gui_test::share;

gui_test::IsolatedHome& home = gui_test::add_isolated_home("harmel-vst3-gui-");

std::string utf8(const int16_t* s) {
    std::string out;
    for (; *s != 0; ++s) out += static_cast<char>(*s); // parameter titles are ASCII
    return out;
}

class Vst3EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        // Each test starts from the default view preferences (dark, 100 %).
        std::error_code ec;
        std::filesystem::remove(home.preferences_path(), ec);
        module = ::dlopen(HARMEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        auto module_entry = reinterpret_cast<bool (*)(void*)>(::dlsym(module, "ModuleEntry"));
        auto get_factory = reinterpret_cast<void* (*)()>(::dlsym(module, "GetPluginFactory"));
        ASSERT_TRUE(module_entry && get_factory);
        ASSERT_TRUE(module_entry(module));
        entered = true;
        factory = static_cast<v3_plugin_factory**>(get_factory());
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(v3_cpp_obj(factory)->num_classes(factory), 1);
        v3_class_info info{};
        ASSERT_EQ(v3_cpp_obj(factory)->get_class_info(factory, 0, &info), V3_OK);
        void* object = nullptr;
        ASSERT_EQ(v3_cpp_obj(factory)->create_instance(factory, info.class_id, v3_component_iid, &object), V3_OK);
        component = static_cast<v3_component**>(object);
        ASSERT_EQ(v3_cpp_obj_initialize(component, nullptr), V3_OK);
        ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller), V3_OK);
        ASSERT_NE(controller, nullptr);
    }

    void TearDown() override {
        if (view != nullptr) v3_cpp_obj_unref(view);
        if (controller != nullptr) {
            v3_cpp_obj(controller)->set_component_handler(controller, nullptr);
            v3_cpp_obj_unref(controller);
        }
        if (component != nullptr) {
            v3_cpp_obj_terminate(component);
            v3_cpp_obj_unref(component);
        }
        if (factory != nullptr) v3_cpp_obj_unref(factory);
        if (parent != 0) x.destroy(parent);
        if (entered) {
            auto module_exit = reinterpret_cast<bool (*)()>(::dlsym(module, "ModuleExit"));
            EXPECT_TRUE(module_exit());
        }
        if (module != nullptr) ::dlclose(module);
    }

    // createView("editor"), X11 support, the frame with its run loop, attached to a window of our own.
    void open_view() {
        view = v3_cpp_obj(controller)->create_view(controller, "editor");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(v3_cpp_obj(view)->is_platform_type_supported(view, "X11EmbedWindowID"), V3_OK);
        EXPECT_NE(v3_cpp_obj(view)->is_platform_type_supported(view, "HWND"), V3_OK);
        v3_view_rect rect{};
        ASSERT_EQ(v3_cpp_obj(view)->get_size(view, &rect), V3_OK);
        ASSERT_EQ(rect.right - rect.left, 420);
        ASSERT_EQ(rect.bottom - rect.top, 350);
        ASSERT_EQ(v3_cpp_obj(view)->set_frame(view, frame.frame()), V3_OK);
        parent = x.create_parent(420, 350);
        ASSERT_EQ(v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(parent), "X11EmbedWindowID"), V3_OK);
    }

    Image capture(const std::string& name) { return gui_test::capture_saved(x, parent, name); }

    v3_param_id param_id(const std::string& title) {
        const int32_t n = v3_cpp_obj(controller)->get_parameter_count(controller);
        for (int32_t i = 0; i < n; ++i) {
            v3_param_info info{};
            if (v3_cpp_obj(controller)->get_parameter_info(controller, i, &info) == V3_OK && utf8(info.title) == title)
                return info.param_id;
        }
        ADD_FAILURE() << "no parameter " << title;
        return 0;
    }

    // IPlugView::onKeyDown as a host that keeps the keyboard focus calls it.
    v3_result key_down(int16_t character, int16_t virtual_key = 0, int16_t modifiers = 0) {
        return v3_cpp_obj(view)->on_key_down(view, character, virtual_key, modifiers);
    }
    // Double-clicks the reference frequency in the footer, which turns it into a text field.
    void edit_reference() {
        const std::string editor = std::to_string(x.children(parent).at(0));
        // From elsewhere first: xdotool's --sync waits for a motion that never comes when the pointer is
        // there already.
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + editor + " 200 200"));
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + editor + " 58 338"));
        frame.run(0.15);
        ASSERT_TRUE(gui_test::xdotool("click --repeat 2 --delay 60 1"));
        frame.run(0.3);
    }
    double reference_hz() {
        return 400.0 + 80.0 * v3_cpp_obj(controller)->get_parameter_normalised(controller, param_id("Reference Frequency"));
    }

    // The grip is the 22-point square in the bottom-right corner; a diagonal drag of about 100 points
    // moves the scale to the 125 % step: 1 + (100 * 420 + 100 * 350) / (420^2 + 350^2) = 1.26.
    void drag_grip_to_125(const std::string& screenshot) {
        const std::string editor = "--window " + std::to_string(x.children(parent).at(0));
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync " + editor + " 412 342"));
        frame.run(0.2);
        ASSERT_TRUE(gui_test::xdotool("mousedown 1"));
        frame.run(0.2);
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync " + editor + " 462 392"));
        frame.run(0.2);
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync " + editor + " 512 442"));
        frame.run(0.3);
        capture(screenshot);
        ASSERT_TRUE(gui_test::xdotool("mouseup 1"));
        frame.run(0.5);
    }
    // The editor window's size hints fix it at this size.
    void expect_size_hints(std::uint32_t width, std::uint32_t height) {
        std::uint32_t min_w = 0, min_h = 0, max_w = 0, max_h = 0;
        ASSERT_TRUE(x.size_hints(x.children(parent).at(0), min_w, min_h, max_w, max_h));
        EXPECT_EQ(min_w, width);
        EXPECT_EQ(max_w, width);
        EXPECT_EQ(min_h, height);
        EXPECT_EQ(max_h, height);
    }

    gui_test::Display x;
    void* module = nullptr;
    bool entered = false;
    v3_plugin_factory** factory = nullptr;
    v3_component** component = nullptr;
    v3_edit_controller** controller = nullptr;
    v3_plugin_view** view = nullptr;
    vst3_gui_test::HostFrame frame;
    vst3_gui_test::ComponentHandler handler;
    std::uintptr_t parent = 0;
};

TEST_F(Vst3EditorTest, AttachedViewDrawsInTheDarkThemeFromTheRunLoopAndRemovedUnregisters) {
    open_view();
    ASSERT_FALSE(HasFatalFailure());
    // attached() registered one timer and one handler on the X connection's descriptor.
    ASSERT_EQ(frame.timers().size(), 1u);
    ASSERT_EQ(frame.fd_handlers().size(), 1u);
    EXPECT_LE(frame.timers()[0].period.count(), 33);
    EXPECT_GE(frame.fd_handlers()[0].fd, 0);

    frame.run(0.6);
    const auto children = x.children(parent);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(x.name(children[0]), "Velto Harmel");
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(x.geometry(children[0], w, h));
    EXPECT_EQ(w, 420u);
    EXPECT_EQ(h, 350u);

    ASSERT_NO_FATAL_FAILURE(gui_test::expect_theme(capture("vst3_editor_dark"), dark, "dark"));

    // The frame keeps drawing: a second capture after more run-loop time still shows the editor.
    frame.run(0.2);
    EXPECT_GT(share(capture("vst3_editor_dark_later"), dark.panel, 0, 60, 420, 300), 0.6);

    ASSERT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
    EXPECT_TRUE(frame.timers().empty());
    EXPECT_TRUE(frame.fd_handlers().empty());
    EXPECT_EQ(frame.unregistered_timers(), 1);
    EXPECT_EQ(frame.unregistered_fd_handlers(), 1);
    EXPECT_TRUE(x.children(parent).empty());
    // The run loop's reference went back with removed(); the frame's goes with the view.
    EXPECT_EQ(frame.references(), 1);

    // Hosts re-attach a removed view (docking, reopening): it registers again and draws again.
    ASSERT_EQ(v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(parent), "X11EmbedWindowID"), V3_OK);
    EXPECT_EQ(frame.timers().size(), 1u);
    EXPECT_EQ(frame.fd_handlers().size(), 1u);
    frame.run(0.4);
    EXPECT_EQ(x.children(parent).size(), 1u);
    EXPECT_GT(share(capture("vst3_editor_reattached"), dark.panel, 0, 60, 420, 300), 0.6);
    ASSERT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
    EXPECT_TRUE(frame.timers().empty());
    EXPECT_TRUE(frame.fd_handlers().empty());
    EXPECT_EQ(frame.references(), 1);

    v3_cpp_obj_unref(view);
    view = nullptr;
    EXPECT_EQ(frame.references(), 0);
}

TEST_F(Vst3EditorTest, GripDragAsksTheFrameForTheZoomedSizeAndFollowsOnSize) {
    open_view();
    ASSERT_FALSE(HasFatalFailure());
    frame.run(0.5);
    drag_grip_to_125("vst3_editor_grip_drag");
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_FALSE(frame.resize_requests().empty());
    const v3_view_rect asked = frame.resize_requests().back();
    EXPECT_EQ(asked.right - asked.left, 525);
    EXPECT_NEAR(asked.bottom - asked.top, 437.5, 0.5);
    EXPECT_NE(gui_test::read_file(home.preferences_path()).find("1.25"), std::string::npos);

    // The host agrees: it resizes its window and tells the view.
    v3_view_rect rect = asked;
    x.resize(parent, static_cast<std::uint32_t>(rect.right - rect.left), static_cast<std::uint32_t>(rect.bottom - rect.top));
    ASSERT_EQ(v3_cpp_obj(view)->on_size(view, &rect), V3_OK);
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(parent) + " 200 200"));
    frame.run(0.5);
    v3_view_rect now{};
    ASSERT_EQ(v3_cpp_obj(view)->get_size(view, &now), V3_OK);
    EXPECT_EQ(now.right - now.left, asked.right - asked.left);
    EXPECT_EQ(now.bottom - now.top, asked.bottom - asked.top);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(x.geometry(x.children(parent).at(0), w, h));
    EXPECT_EQ(w, static_cast<std::uint32_t>(asked.right - asked.left));
    EXPECT_EQ(h, static_cast<std::uint32_t>(asked.bottom - asked.top));
    expect_size_hints(w, h);
    const Image zoomed = capture("vst3_editor_125");
    ASSERT_EQ(zoomed.width, w);
    // The footer moved down with the zoom: the power button's accent is in the last 30 pixels.
    EXPECT_GT(zoomed.count(dark.accent, w - 80, h - 30, w, h, 24), 5u);
    EXPECT_GT(share(zoomed, dark.panel, 0, 80, w, h - 60), 0.6);
    ASSERT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
}

TEST_F(Vst3EditorTest, AHostThatRefusesTheZoomedSizeGetsTheSizeTheWindowReallyHas) {
    frame.refuse_resize = true;
    open_view();
    ASSERT_FALSE(HasFatalFailure());
    frame.run(0.5);
    drag_grip_to_125("vst3_editor_grip_refused");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(frame.resize_requests().empty());
    EXPECT_EQ(frame.resize_requests().back().right - frame.resize_requests().back().left, 525);
    // Asked once; a refusal is not repeated every frame.
    EXPECT_EQ(frame.resize_requests().size(), 1u);
    v3_view_rect now{};
    ASSERT_EQ(v3_cpp_obj(view)->get_size(view, &now), V3_OK);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(x.geometry(x.children(parent).at(0), w, h));
    EXPECT_EQ(static_cast<std::uint32_t>(now.right - now.left), w);
    EXPECT_EQ(static_cast<std::uint32_t>(now.bottom - now.top), h);
    EXPECT_EQ(w, 420u);
    EXPECT_EQ(h, 350u);
    expect_size_hints(w, h);
    // The host may still take the zoomed size later: its size check answers with that, and on_size applies it.
    v3_view_rect checked{0, 0, 420, 350};
    ASSERT_EQ(v3_cpp_obj(view)->check_size_constraint(view, &checked), V3_OK);
    EXPECT_EQ(checked.right, 525);
    x.resize(parent, 525, static_cast<std::uint32_t>(checked.bottom));
    ASSERT_EQ(v3_cpp_obj(view)->on_size(view, &checked), V3_OK);
    frame.run(0.3);
    ASSERT_EQ(v3_cpp_obj(view)->get_size(view, &now), V3_OK);
    EXPECT_EQ(now.right - now.left, 525);
    ASSERT_TRUE(x.geometry(x.children(parent).at(0), w, h));
    EXPECT_EQ(w, 525u);
    expect_size_hints(w, h);
    ASSERT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
}

TEST_F(Vst3EditorTest, PowerButtonReachesTheComponentHandlerAsOneCompleteEditOfMtsEnabled) {
    ASSERT_EQ(v3_cpp_obj(controller)->set_component_handler(controller, handler.get()), V3_OK);
    open_view();
    ASSERT_FALSE(HasFatalFailure());
    frame.run(0.5);
    const v3_param_id id = param_id("MTS Master Enabled");
    ASSERT_EQ(v3_cpp_obj(controller)->get_parameter_normalised(controller, id), 1.0);
    int cx = 0, cy = 0;
    ASSERT_TRUE(gui_test::find_power(capture("vst3_editor_power_on"), dark.accent, cx, cy));
    EXPECT_TRUE(handler.take_calls().empty());

    const std::string editor_window = std::to_string(x.children(parent).at(0));
    // The toolkit decides hovering from the previous frame: let frames pass between move and press.
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + editor_window + " " + std::to_string(cx) + " " +
                                  std::to_string(cy)));
    frame.run(0.2);
    ASSERT_TRUE(gui_test::xdotool("click 1"));
    frame.run(0.5);
    const std::string n = std::to_string(id);
    EXPECT_EQ(handler.take_calls(), (std::vector<std::string>{"begin " + n, "perform " + n + " 0", "end " + n}));
    EXPECT_EQ(v3_cpp_obj(controller)->get_parameter_normalised(controller, id), 0.0);

    // Off: no accent left in the footer once the pointer is elsewhere.
    ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + std::to_string(parent) + " 200 200"));
    frame.run(0.3);
    EXPECT_EQ(capture("vst3_editor_power_off").count(dark.accent, 300, 326, 420, 350, 24), 0u);
    EXPECT_TRUE(handler.take_calls().empty());

    ASSERT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
    EXPECT_TRUE(frame.timers().empty());
    EXPECT_TRUE(frame.fd_handlers().empty());
}

// The SDK's virtual key codes and modifier bits.
constexpr int16_t KEY_TAB = 2, KEY_RETURN = 4, KEY_ESCAPE = 6, KEY_ENTER = 19, KEY_F5 = 44, KEY_NUMPAD0 = 24;
constexpr int16_t MOD_COMMAND = 4;

TEST_F(Vst3EditorTest, KeysFromOnKeyDownCommitOrCancelATypedValueAndOnlyKeptKeysAreClaimed) {
    ASSERT_EQ(v3_cpp_obj(controller)->set_component_handler(controller, handler.get()), V3_OK);
    open_view();
    ASSERT_FALSE(HasFatalFailure());
    frame.run(0.5);
    // No field has focus and there is nothing to undo: every key is the host's.
    for (const auto& [character, code, modifiers] : std::vector<std::tuple<int16_t, int16_t, int16_t>>{
             {'z', 0, MOD_COMMAND}, {'z', 0, 0}, {0, KEY_TAB, 0}, {0, KEY_ENTER, 0}, {' ', 0, 0}, {'4', 0, 0}})
        EXPECT_EQ(key_down(character, code, modifiers), V3_FALSE) << character << " " << code;

    struct Case {
        const char* name;
        std::u16string typed;
        int16_t finish; // virtual key that ends the edit
        double expected_hz;
        int edits; // values the host receives: the committed one only, none while typing
    };
    const Case cases[] = {
        {"Return commits", u"432", KEY_RETURN, 432.0, 1},
        {"keypad Enter commits", u"45", KEY_ENTER, 450.0, 1}, // the 0 comes from the numeric keypad below
        {"Escape cancels", u"470", KEY_ESCAPE, 450.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_reference();
        ASSERT_FALSE(HasFatalFailure());
        handler.take_calls();
        // A field has focus: the editor keeps every key, those without a use in the field too.
        EXPECT_EQ(key_down(0, KEY_F5), V3_TRUE);
        for (char16_t ch : c.typed) {
            EXPECT_EQ(key_down(static_cast<int16_t>(ch)), V3_TRUE);
            frame.run(0.05);
        }
        if (c.finish == KEY_ENTER) {
            EXPECT_EQ(key_down(0, KEY_NUMPAD0), V3_TRUE);
        }
        EXPECT_EQ(key_down(0, c.finish), V3_TRUE);
        frame.run(0.4);
        EXPECT_NEAR(reference_hz(), c.expected_hz, 1e-6);
        const auto calls = handler.take_calls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("perform", 0) == 0; }),
                  c.edits);
        // Editing ended: keys are the host's again.
        EXPECT_EQ(key_down(0, KEY_TAB), V3_FALSE);
        EXPECT_EQ(key_down('z', 0, MOD_COMMAND), V3_FALSE);
    }
    capture("vst3_editor_keys_after");
    ASSERT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
}

TEST_F(Vst3EditorTest, TabMovesOnFromATypedValueAndAKeySeenTwiceIsTypedOnce) {
    open_view();
    ASSERT_FALSE(HasFatalFailure());
    frame.run(0.5);
    edit_reference();
    ASSERT_FALSE(HasFatalFailure());
    // The editor's window took the keyboard focus for the field, so XTest keys reach it as well. A host
    // that hands keys over may do so for keys the window got too: each press counts once, whichever
    // comes first.
    ASSERT_TRUE(gui_test::xdotool("key 4"));
    frame.run(0.1);
    EXPECT_EQ(key_down('4'), V3_TRUE);
    EXPECT_EQ(key_down('6'), V3_TRUE);
    ASSERT_TRUE(gui_test::xdotool("key 6"));
    frame.run(0.1);
    EXPECT_EQ(key_down('1'), V3_TRUE);
    frame.run(0.1);
    EXPECT_EQ(key_down(0, KEY_TAB), V3_TRUE);
    frame.run(0.3);
    EXPECT_NEAR(reference_hz(), 461.0, 1e-6);
    // Tab moved on into the next field (transpose), which has the keys now; Escape leaves it as it was.
    EXPECT_EQ(key_down('z', 0, MOD_COMMAND), V3_TRUE);
    EXPECT_EQ(key_down(0, KEY_ESCAPE), V3_TRUE);
    frame.run(0.3);
    EXPECT_EQ(key_down('z', 0, MOD_COMMAND), V3_FALSE);
    EXPECT_NEAR(reference_hz(), 461.0, 1e-6);
    ASSERT_EQ(v3_cpp_obj(view)->removed(view), V3_OK);
}

} // namespace
