#pragma once
// The wrapper layer's editor (CLAP gui extension, VST3 plug view) on top of a WindowHost drawing a
// FrameClient. The window is made on attach() and destroyed with the editor.

#include <cstdint>
#include <memory>
#include <string>

#include "velto_plugin/framework/editor.hpp"
#include "velto_ui/frame_client.hpp"

namespace velto_ui {

class WindowHost;

class EmbeddedEditor final : public velto_plugin::framework::Editor {
public:
    // `host` may be null (no host resize requests then). The title names the X11 window.
    EmbeddedEditor(std::unique_ptr<FrameClient> client,
                   std::shared_ptr<velto_plugin::framework::HostContext> host,
                   std::string title = "Velto Harmel");
    ~EmbeddedEditor() override;

    bool attach(std::uintptr_t parent_x11_window) override;
    void size(std::uint32_t& width, std::uint32_t& height) const override;
    bool set_size(std::uint32_t width, std::uint32_t height) override;
    bool set_host_scale(double scale) override;
    void show() override;
    void hide() override;
    void idle() override;
    int connection_fd() const override;
    bool key(const velto_plugin::framework::HostKey& key) override;
    void wanted_size(std::uint32_t& width, std::uint32_t& height) const override;
    std::uint32_t timer_interval_ms() const override { return 16; }

    // The client drawn in the window (tests, benchmarks).
    FrameClient& client() { return *client_; }
    // The window, once attached; null before.
    WindowHost* window() { return window_.get(); }
    // Why the last attach() failed, empty when it did not.
    const std::string& last_error() const { return last_error_; }

private:
    std::unique_ptr<FrameClient> client_;
    std::shared_ptr<velto_plugin::framework::HostContext> host_;
    std::string title_;
    std::unique_ptr<WindowHost> window_;
    std::string last_error_;
    bool shown_ = false;
};

} // namespace velto_ui
