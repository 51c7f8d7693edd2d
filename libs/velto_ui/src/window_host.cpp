#include "velto_ui/window_host.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
// dpf-source's pugl headers carry no extern "C" of their own.
extern "C" {
#include <pugl/gl.h>
#include <pugl/pugl.h>
}

#include "draw_data_hash.hpp"
#include "window_host_input.hpp"
#include "window_host_x11.hpp"

namespace velto_ui {

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

detail::InputEvent input_event(detail::InputEvent::Kind kind, float x = 0, float y = 0, int index = 0,
                               bool down = false) {
    detail::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.index = index;
    e.down = down;
    return e;
}

using velto_plugin::framework::HostKey;
// The host's key numbers are the window shell's.
constexpr bool same(HostKey::Special a, PuglKey b) { return static_cast<std::uint32_t>(a) == static_cast<std::uint32_t>(b); }
static_assert(same(HostKey::f1, PUGL_KEY_F1) && same(HostKey::left, PUGL_KEY_LEFT) && same(HostKey::insert, PUGL_KEY_INSERT));
static_assert(same(HostKey::shift, PUGL_KEY_SHIFT_L) && same(HostKey::ctrl, PUGL_KEY_CTRL_L) && same(HostKey::alt, PUGL_KEY_ALT_L));

std::uint32_t lower_key(std::uint32_t key) { return (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key; }

float sane_zoom(float zoom) { return std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f; }

PuglCursor pugl_cursor(ImGuiMouseCursor cursor) {
    switch (cursor) {
    case ImGuiMouseCursor_TextInput: return PUGL_CURSOR_CARET;
    case ImGuiMouseCursor_ResizeAll: return PUGL_CURSOR_CROSSHAIR;
    case ImGuiMouseCursor_ResizeNS: return PUGL_CURSOR_UP_DOWN;
    case ImGuiMouseCursor_ResizeEW: return PUGL_CURSOR_LEFT_RIGHT;
    case ImGuiMouseCursor_ResizeNESW: return PUGL_CURSOR_ANTI_DIAGONAL;
    case ImGuiMouseCursor_ResizeNWSE: return PUGL_CURSOR_DIAGONAL;
    case ImGuiMouseCursor_Hand: return PUGL_CURSOR_HAND;
    case ImGuiMouseCursor_NotAllowed: return PUGL_CURSOR_NO;
    default: return PUGL_CURSOR_ARROW;
    }
}

// Makes one ImGui context current for a scope and puts the previous one back, so another editor
// (or another plug-in's ImGui in the same process) finds its own context untouched.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* previous_;
};

} // namespace

struct WindowHost::Impl {
    FrameClient& client;
    WindowOptions options;
    PuglWorld* world = nullptr;
    PuglView* view = nullptr;
    ImGuiContext* imgui = nullptr;
    bool renderer_ready = false;
    bool dirty = true;
    // A built frame's draw data is waiting to be rendered; and the hash of the drawing on screen.
    bool frame_pending = false;
    bool presented_once = false;
    std::uint64_t shown_hash = 0;
    std::uint64_t presented = 0;
    // The window's size as last set (the X server confirms it later through a configure event).
    std::uint32_t width = 0, height = 0;
    // Keyboard focus taken from the host while a text field is edited: the window that had it.
    std::uintptr_t focus_previous = 0;
    bool focus_taken = false;
    // Where each key came from, so a key seen both from the host and from the X server counts once.
    detail::KeySources key_sources;
    bool drop_next_text = false;
    bool close_requested = false;
    double last_frame = 0;
    double first_frame = 0;
    std::uint64_t frames = 0;
    float applied_zoom = 0;
    std::uint32_t refused_width = 0, refused_height = 0;
    PuglCursor cursor = PUGL_CURSOR_ARROW;
    detail::InputQueue input;
    std::unordered_set<std::uint32_t> forwarded_keys; // keycodes whose press went to the parent

    Impl(FrameClient& c, WindowOptions o) : client(c), options(std::move(o)) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ~Impl() {
        if (view != nullptr && focus_taken) {
            detail::ErrorTrap trap(puglGetNativeWorld(world));
            detail::give_back_focus(puglGetNativeWorld(world), puglGetNativeView(view), focus_previous);
        }
        if (view != nullptr) {
            detail::ErrorTrap trap(puglGetNativeWorld(world));
            puglFreeView(view); // sends PUGL_DESTROY: the renderer shuts down with its GL context
        }
        if (imgui != nullptr) {
            ImGuiContext* previous = ImGui::GetCurrentContext();
            ImGui::DestroyContext(imgui);
            ImGui::SetCurrentContext(previous == imgui ? nullptr : previous);
        }
        if (world != nullptr) puglFreeWorld(world);
    }

    float zoom() const { return sane_zoom(client.zoom()); }

    void desired(std::uint32_t& w, std::uint32_t& h) const {
        float lw = 0, lh = 0;
        client.logical_size(lw, lh);
        const float z = zoom();
        w = static_cast<std::uint32_t>(std::max(1.0f, std::round(lw * z)));
        h = static_cast<std::uint32_t>(std::max(1.0f, std::round(lh * z)));
    }

    void queue(detail::InputEvent event) {
        input.push(std::move(event));
        dirty = true;
    }

    static void set_mods(detail::InputEvent& e, PuglMods mods) {
        e.ctrl = (mods & PUGL_MOD_CTRL) != 0;
        e.shift = (mods & PUGL_MOD_SHIFT) != 0;
        e.alt = (mods & PUGL_MOD_ALT) != 0;
        e.super = (mods & PUGL_MOD_SUPER) != 0;
    }

    void on_key(const PuglKeyEvent& k) {
        const bool press = k.type == PUGL_KEY_PRESS;
        const int index = keys::index_of(k.key);
        if (press) drop_next_text = false;
        if (!key_sources.window_key(index, press, monotonic_seconds())) {
            // The host gave us this press already (or will hand it back to us): apply it once.
            drop_next_text = press;
            return;
        }
        auto e = input_event(detail::InputEvent::Kind::key);
        e.index = index;
        e.down = press;
        // The modifiers in the event are those before this key changed; correct for the key itself.
        PuglMods mods = k.state;
        auto modifier = [&](PuglKey a, PuglKey b, PuglMod bit) {
            if (k.key == static_cast<std::uint32_t>(a) || k.key == static_cast<std::uint32_t>(b))
                mods = press ? (mods | bit) : (mods & ~static_cast<PuglMods>(bit));
        };
        modifier(PUGL_KEY_SHIFT_L, PUGL_KEY_SHIFT_R, PUGL_MOD_SHIFT);
        modifier(PUGL_KEY_CTRL_L, PUGL_KEY_CTRL_R, PUGL_MOD_CTRL);
        modifier(PUGL_KEY_ALT_L, PUGL_KEY_ALT_R, PUGL_MOD_ALT);
        modifier(PUGL_KEY_SUPER_L, PUGL_KEY_SUPER_R, PUGL_MOD_SUPER);
        set_mods(e, mods);
        queue(std::move(e));

        // Keys the editor does not keep also reach the host's window (its transport shortcuts).
        if (options.parent == 0) return;
        bool forward = false;
        if (press) {
            forward = !client.captures_key(lower_key(k.key));
            if (forward) forwarded_keys.insert(k.keycode);
        } else {
            forward = forwarded_keys.erase(k.keycode) > 0;
        }
        if (forward) {
            detail::forward_key(puglGetNativeWorld(world), options.parent, 0,
                                {press, k.keycode, k.state, k.time, k.x, k.y, k.xRoot, k.yRoot});
        }
    }

    void on_text(const PuglTextEvent& t) {
        if (std::exchange(drop_next_text, false)) return;
        // Control characters (Ctrl+Z gives 0x1A) are keys, not text.
        if (t.character < 0x20 || t.character == 0x7F) return;
        auto e = input_event(detail::InputEvent::Kind::text);
        e.text = t.string;
        queue(std::move(e));
    }

    PuglStatus on_event(const PuglEvent& event) {
        using K = detail::InputEvent::Kind;
        const float z = zoom();
        switch (event.type) {
        case PUGL_CREATE: {
            ContextScope scope(imgui);
            renderer_ready = ImGui_ImplOpenGL3_Init("#version 330 core");
            break;
        }
        case PUGL_DESTROY:
            if (renderer_ready) {
                ContextScope scope(imgui);
                ImGui_ImplOpenGL3_Shutdown();
                renderer_ready = false;
            }
            break;
        case PUGL_CONFIGURE:
            width = event.configure.width;
            height = event.configure.height;
            dirty = true;
            presented_once = false; // the new framebuffer holds nothing yet
            break;
        case PUGL_MAP:
            dirty = true;
            presented_once = false;
            break;
        case PUGL_UPDATE:
            if (dirty || !input.empty() || monotonic_seconds() - last_frame >= options.frame_interval_seconds)
                update();
            break;
        case PUGL_EXPOSE:
            // The X server asks for the picture again (first map, uncovered): the last frame will do,
            // unless building the next one needs the OpenGL context (first frame, new zoom).
            if (!frame_pending && (needs_gl_to_build() || frames == 0)) build();
            render();
            break;
        case PUGL_CLOSE:
            close_requested = true;
            break;
        case PUGL_FOCUS_IN:
        case PUGL_FOCUS_OUT:
            // Releases of keys held while the focus leaves never arrive.
            if (event.type == PUGL_FOCUS_OUT) key_sources.focus_lost();
            queue(input_event(K::focus, 0, 0, 0, event.type == PUGL_FOCUS_IN));
            break;
        case PUGL_KEY_PRESS:
        case PUGL_KEY_RELEASE:
            on_key(event.key);
            break;
        case PUGL_TEXT:
            on_text(event.text);
            break;
        case PUGL_POINTER_IN:
            queue(input_event(K::pointer_move, static_cast<float>(event.crossing.x) / z, static_cast<float>(event.crossing.y) / z));
            break;
        case PUGL_POINTER_OUT:
            queue(input_event(K::pointer_leave));
            break;
        case PUGL_MOTION:
            queue(input_event(K::pointer_move, static_cast<float>(event.motion.x) / z, static_cast<float>(event.motion.y) / z));
            break;
        case PUGL_BUTTON_PRESS:
        case PUGL_BUTTON_RELEASE:
            queue(input_event(K::pointer_move, static_cast<float>(event.button.x) / z, static_cast<float>(event.button.y) / z));
            queue(input_event(K::button, 0, 0, static_cast<int>(event.button.button), event.type == PUGL_BUTTON_PRESS));
            break;
        case PUGL_SCROLL:
            queue(input_event(K::wheel, static_cast<float>(event.scroll.dx), static_cast<float>(event.scroll.dy)));
            break;
        default:
            break;
        }
        return PUGL_SUCCESS;
    }

    // Building a frame needs the OpenGL context only for the font texture after a zoom change.
    bool needs_gl_to_build() const { return zoom() != applied_zoom || !presented_once; }

    // A frame is due: build it, and have it rendered only when it differs from the one on screen.
    void update() {
        if (needs_gl_to_build()) {
            puglPostRedisplay(view); // built and rendered inside the expose, with the context current
            return;
        }
        build();
        if (frame_hash != shown_hash) {
            puglPostRedisplay(view);
        } else {
            frame_pending = false; // identical to the screen: skip rendering and the buffer swap
        }
    }

    std::uint64_t frame_hash = 0;

    // Runs the client for one frame and leaves its draw data in ImGui for render().
    void build() {
        ContextScope scope(imgui);
        ImGuiIO& io = ImGui::GetIO();
        const double now = monotonic_seconds();
        const float z = zoom();
        if (z != applied_zoom) {
            if (applied_zoom != 0 && renderer_ready && client.rebuild_fonts_if_needed(*imgui)) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
            }
            applied_zoom = z;
        }
        const float width_px = static_cast<float>(width), height_px = static_cast<float>(height);
        io.DisplaySize = ImVec2(width_px / z, height_px / z);
        io.DisplayFramebufferScale = ImVec2(z, z);
        io.DeltaTime = last_frame > 0 ? static_cast<float>(std::max(now - last_frame, 1e-4)) : 1.0f / 60.0f;

        input.apply_one_frame(io);
        dirty = !input.empty();

        if (renderer_ready) ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        client.frame(FrameInfo{width_px, height_px, now});
        const ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
        ImGui::Render();
        frame_hash = detail::draw_data_hash(*ImGui::GetDrawData());
        frame_pending = true;

        const PuglCursor c = pugl_cursor(wanted);
        if (c != cursor) {
            cursor = c;
            puglSetCursor(view, c);
        }
        // Wheel deltas are per frame in ImGui 1.86.
        io.MouseWheel = 0;
        io.MouseWheelH = 0;

        last_frame = now;
        if (frames++ == 0) first_frame = now;
        follow_keyboard();
        follow_zoom();
    }

    // Draws the last built frame; called inside the expose, where pugl has the context current and
    // swaps the buffers afterwards.
    void render() {
        if (!renderer_ready) return;
        ContextScope scope(imgui);
        ImDrawData* data = ImGui::GetDrawData();
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (data != nullptr && data->Valid) ImGui_ImplOpenGL3_RenderDrawData(data);
        shown_hash = frame_hash;
        frame_pending = false;
        presented_once = true;
        ++presented;
    }

    // While a text field is edited the window takes the keyboard focus, so that hosts which keep it on
    // their own window and do not hand keys over still let the user type; it goes back afterwards.
    void follow_keyboard() {
        if (options.parent == 0) return;
        const bool wants = client.wants_keyboard();
        if (wants == focus_taken) return;
        void* display = puglGetNativeWorld(world);
        detail::ErrorTrap trap(display);
        if (wants) {
            focus_previous = detail::take_focus(display, puglGetNativeView(view));
            focus_taken = focus_previous != 0;
        } else {
            detail::give_back_focus(display, puglGetNativeView(view), focus_previous);
            focus_taken = false;
            focus_previous = 0;
        }
    }

    bool host_key(const HostKey& key) {
        const std::uint32_t lower = lower_key(key.key);
        const bool keep = client.captures_key(lower);
        if (key.key == 0) return keep;
        const int index = keys::index_of(lower);
        auto e = input_event(detail::InputEvent::Kind::key);
        e.index = index;
        e.shift = key.shift_down;
        e.ctrl = key.ctrl_down;
        e.alt = key.alt_down;
        if (!detail::KeySources::has_slot(index)) {
            // A modifier on its own: only its state matters.
            queue(std::move(e));
            return keep;
        }
        // Key-ups are not needed: each press from the host is a whole press and release (hosts differ in
        // whether they send the release at all, and a key left down would repeat).
        if (!key.press || !key_sources.host_press(index, monotonic_seconds())) return keep;
        e.down = true;
        queue(e);
        const bool command = key.ctrl_down || key.alt_down;
        if (key.character >= 0x20 && key.character != 0x7F && !command) {
            auto text = input_event(detail::InputEvent::Kind::text);
            text.text = detail::utf8(key.character);
            queue(std::move(text));
        }
        e.down = false;
        queue(e);
        if (key.shift_down || key.ctrl_down || key.alt_down) {
            // Hosts do not always tell when a modifier is let go: do not leave it held.
            auto up = input_event(detail::InputEvent::Kind::key, 0, 0, -1);
            queue(std::move(up));
        }
        return keep;
    }

    // The client's zoom decides the window size: ask the host, then resize.
    void follow_zoom() {
        std::uint32_t w = 0, h = 0;
        desired(w, h);
        if (w == width && h == height) return;
        if (w == refused_width && h == refused_height) return; // asked already; don't nag every frame
        if (options.request_resize && !options.request_resize(w, h)) {
            refused_width = w;
            refused_height = h;
            return;
        }
        resize(w, h);
    }

    bool resize(std::uint32_t w, std::uint32_t h) {
        if (w == 0 || h == 0 || w > 10000 || h > 10000) return false;
        const auto sw = static_cast<PuglSpan>(w), sh = static_cast<PuglSpan>(h);
        puglSetSizeHint(view, PUGL_DEFAULT_SIZE, sw, sh);
        puglSetSizeHint(view, PUGL_MIN_SIZE, sw, sh);
        puglSetSizeHint(view, PUGL_MAX_SIZE, sw, sh);
        const bool ok = puglSetSize(view, w, h) == PUGL_SUCCESS;
        if (ok) {
            width = w;
            height = h;
            detail::set_fixed_size_hints(puglGetNativeWorld(world), puglGetNativeView(view), w, h);
        }
        dirty = true;
        return ok;
    }
};

namespace {
PuglStatus on_pugl_event(PuglView* view, const PuglEvent* event) {
    auto* impl = static_cast<WindowHost::Impl*>(puglGetHandle(view));
    return impl != nullptr ? impl->on_event(*event) : PUGL_SUCCESS;
}
} // namespace

std::expected<std::unique_ptr<WindowHost>, std::string> WindowHost::open(FrameClient& client,
                                                                         WindowOptions options) {
    auto impl = std::make_unique<Impl>(client, std::move(options));
    impl->world = puglNewWorld(PUGL_MODULE, 0);
    if (impl->world == nullptr) return std::unexpected(std::string("Cannot open the X11 display"));
    puglSetClassName(impl->world, "VeltoHarmel");

    {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        impl->imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(impl->imgui);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr; // no imgui.ini next to the host's executable
        io.LogFilename = nullptr;
        io.BackendPlatformName = "velto_ui_pugl";
        io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
        detail::install_key_map(io);
        client.setup(*impl->imgui);
        ImGui::SetCurrentContext(previous);
    }

    impl->view = puglNewView(impl->world);
    PuglView* view = impl->view;
    puglSetHandle(view, impl.get());
    puglSetEventFunc(view, on_pugl_event);
    puglSetBackend(view, puglGlBackend());
    puglSetViewHint(view, PUGL_USE_COMPAT_PROFILE, PUGL_FALSE);
    puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 3);
    puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 3);
    puglSetViewHint(view, PUGL_DOUBLE_BUFFER, PUGL_TRUE);
    puglSetViewHint(view, PUGL_SWAP_INTERVAL, 0); // never block the host's thread on vsync
    puglSetViewHint(view, PUGL_RESIZABLE, PUGL_FALSE);
    puglSetViewHint(view, PUGL_IGNORE_KEY_REPEAT, PUGL_FALSE);
    std::uint32_t w = 0, h = 0;
    impl->desired(w, h);
    puglSetSizeHint(view, PUGL_DEFAULT_SIZE, static_cast<PuglSpan>(w), static_cast<PuglSpan>(h));
    puglSetSize(view, w, h);
    impl->width = w;
    impl->height = h;
    puglSetWindowTitle(view, impl->options.title.c_str());
    if (impl->options.parent != 0) {
        if (!detail::window_exists(puglGetNativeWorld(impl->world), impl->options.parent))
            return std::unexpected(std::string("Cannot create the editor window: the host's window does not exist"));
        puglSetParentWindow(view, impl->options.parent);
    }

    PuglStatus st = PUGL_SUCCESS;
    {
        detail::ErrorTrap trap(puglGetNativeWorld(impl->world));
        st = puglRealize(view);
        if (trap.errors() > 0 && st == PUGL_SUCCESS) st = PUGL_REALIZE_FAILED;
    }
    if (st != PUGL_SUCCESS || !impl->renderer_ready) {
        std::string message = std::string("Cannot create the editor window: ") + puglStrerror(st);
        if (st == PUGL_SUCCESS) message = "Cannot start the OpenGL renderer of the editor window";
        return std::unexpected(std::move(message));
    }
    impl->applied_zoom = impl->zoom();
    return std::unique_ptr<WindowHost>(new WindowHost(std::move(impl)));
}

WindowHost::WindowHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowHost::~WindowHost() = default;

void WindowHost::idle() {
    detail::ErrorTrap trap(puglGetNativeWorld(impl_->world));
    puglUpdate(impl_->world, 0.0);
}

void WindowHost::wait_and_idle(double timeout_seconds) {
    const double until = impl_->last_frame + impl_->options.frame_interval_seconds;
    const double wait = std::clamp(std::min(timeout_seconds, until - monotonic_seconds()), 0.0, timeout_seconds);
    detail::ErrorTrap trap(puglGetNativeWorld(impl_->world));
    puglUpdate(impl_->world, impl_->input.empty() ? wait : 0.0);
}

void WindowHost::request_frame() { impl_->dirty = true; }

bool WindowHost::host_key(const velto_plugin::framework::HostKey& key) { return impl_->host_key(key); }

void WindowHost::show() {
    puglShow(impl_->view);
    impl_->dirty = true;
}

void WindowHost::hide() { puglHide(impl_->view); }

bool WindowHost::visible() const { return puglGetVisible(impl_->view); }

bool WindowHost::close_requested() const { return impl_->close_requested; }

void WindowHost::size(std::uint32_t& width, std::uint32_t& height) const {
    width = impl_->width;
    height = impl_->height;
}

void WindowHost::desired_size(std::uint32_t& width, std::uint32_t& height) const { impl_->desired(width, height); }

bool WindowHost::set_size(std::uint32_t width, std::uint32_t height) { return impl_->resize(width, height); }

std::uintptr_t WindowHost::native_window() const { return puglGetNativeView(impl_->view); }

int WindowHost::connection_fd() const {
    // pugl keeps the Display; its connection number is what a host run loop watches.
    return detail::connection_number(puglGetNativeWorld(impl_->world));
}

std::uint64_t WindowHost::frames_drawn() const { return impl_->frames; }

std::uint64_t WindowHost::frames_presented() const { return impl_->presented; }

double WindowHost::first_frame_time() const { return impl_->first_frame; }

} // namespace velto_ui
