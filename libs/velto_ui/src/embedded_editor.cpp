#include "velto_ui/embedded_editor.hpp"

#include "velto_ui/window_host.hpp"

namespace velto_ui {

EmbeddedEditor::EmbeddedEditor(std::unique_ptr<FrameClient> client,
                               std::shared_ptr<velto_plugin::framework::HostContext> host, std::string title)
    : client_(std::move(client)), host_(std::move(host)), title_(std::move(title)) {}

// The window (and its ImGui context) goes before the client it draws.
EmbeddedEditor::~EmbeddedEditor() { window_.reset(); }

bool EmbeddedEditor::attach(std::uintptr_t parent_x11_window) {
    if (parent_x11_window == 0 || !client_) {
        last_error_ = "No parent window to embed the editor in";
        return false;
    }
    window_.reset(); // a second set_parent moves the editor: make the window anew
    WindowOptions options;
    options.parent = parent_x11_window;
    options.title = title_;
    if (host_) {
        std::weak_ptr<velto_plugin::framework::HostContext> weak = host_;
        options.request_resize = [weak](std::uint32_t w, std::uint32_t h) {
            auto host = weak.lock();
            return host ? host->request_resize(w, h) : true;
        };
    }
    auto opened = WindowHost::open(*client_, std::move(options));
    if (!opened) {
        last_error_ = opened.error();
        return false;
    }
    last_error_.clear();
    window_ = std::move(*opened);
    // Embedded views are shown with their parent; hosts that never call show() still get a window.
    window_->show();
    shown_ = true;
    return true;
}

void EmbeddedEditor::size(std::uint32_t& width, std::uint32_t& height) const {
    // What the window measures now: after a refused resize request that is not the zoomed size.
    if (window_) {
        window_->size(width, height);
        return;
    }
    wanted_size(width, height);
}

void EmbeddedEditor::wanted_size(std::uint32_t& width, std::uint32_t& height) const {
    if (window_) {
        window_->desired_size(width, height);
        return;
    }
    float lw = 0, lh = 0;
    client_->logical_size(lw, lh);
    float z = client_->zoom();
    if (!(z > 0.0f) || z != z) z = 1.0f;
    width = static_cast<std::uint32_t>(lw * z + 0.5f);
    height = static_cast<std::uint32_t>(lh * z + 0.5f);
}

bool EmbeddedEditor::set_size(std::uint32_t width, std::uint32_t height) {
    // The size follows the interface scale; a host may only confirm it.
    std::uint32_t w = 0, h = 0;
    wanted_size(w, h);
    if (width != w || height != h) return false;
    return window_ ? window_->set_size(width, height) : true;
}

bool EmbeddedEditor::set_host_scale(double /*scale*/) {
    // The editor's own interface scale decides its size; the host's content scale is not applied.
    return false;
}

void EmbeddedEditor::show() {
    shown_ = true;
    if (window_) window_->show();
}

void EmbeddedEditor::hide() {
    shown_ = false;
    if (window_) window_->hide();
}

void EmbeddedEditor::idle() {
    if (window_) window_->idle();
}

bool EmbeddedEditor::key(const velto_plugin::framework::HostKey& key) {
    return window_ ? window_->host_key(key) : false;
}

int EmbeddedEditor::connection_fd() const { return window_ ? window_->connection_fd() : -1; }

} // namespace velto_ui
