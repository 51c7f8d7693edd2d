#pragma once
// The editor on a runtime of its own, drawn by the real window host (pugl, OpenGL, Dear ImGui) under
// Xvfb, with a preferences folder of its own; inside a parent X11 window of the test's, or top-level.
// Header-only: the tests that include it link the editor and the plug-in code themselves.
#include <cstdint>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "editor/editor.hpp"
#include "velto_ui/window_host.hpp"
#include "x11_capture.hpp"

namespace gui_test {

class EditorWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        host.reset();
        editor.reset();
        shared.reset();
        if (parent != 0) x.destroy(parent);
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // Opens the editor on `shared` with its preferences in `at`; inside a new parent window of the given
    // size, or top-level when the size is zero. Call under ASSERT_NO_FATAL_FAILURE.
    void open_editor_window(const std::filesystem::path& at, harmel::HostRef host_ref, std::uint32_t parent_width = 0,
                            std::uint32_t parent_height = 0) {
        folder = at;
        std::filesystem::create_directories(folder);
        editor = std::make_unique<harmel::editor::Editor>(
            shared, std::move(host_ref), harmel::editor::Editor::Options{folder / "preferences.json", false});
        velto_ui::WindowOptions options;
        if (parent_width != 0) {
            parent = x.create_parent(parent_width, parent_height);
            options.parent = parent;
        }
        auto opened = velto_ui::WindowHost::open(*editor, options);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        host = std::move(*opened);
        host->show();
    }
    // Lets the host draw `frames` more frames.
    void draw(int frames = 4) {
        const auto target = host->frames_drawn() + static_cast<std::uint64_t>(frames);
        ASSERT_TRUE(pump_until([&] { host->idle(); }, [&] { return host->frames_drawn() >= target; }, 5.0));
    }

    Display x;
    std::filesystem::path folder;
    std::shared_ptr<harmel_core::Shared> shared;
    std::unique_ptr<harmel::editor::Editor> editor;
    std::unique_ptr<velto_ui::WindowHost> host;
    std::uintptr_t parent = 0;
};

} // namespace gui_test
