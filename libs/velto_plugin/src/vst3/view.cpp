// The VST3 editor view (IPlugView) for X11: driven by the host's run loop, with a timer and an event
// handler on the X connection's descriptor, both unregistered when the view is removed.
#include "component.hpp"
#include "view_keys.hpp"

#include <travesty/view.h>

#include <cstring>
#include <vector>

namespace velto_plugin::vst3 {

namespace {

class PlugView;

// Editor edits go straight to the component handler on the UI thread; the shared parameter is set too,
// so its change callback runs at once.
class Vst3HostContext final : public framework::HostContext {
public:
    Vst3HostContext(Component& component, PlugView& view)
        : component_(&component), view_(&view), open_(component.params.size(), false) {}
    // The view is going: ends every edit still open, and resizes stop.
    void detach() {
        for (std::uint32_t i = 0; i < open_.size(); ++i)
            if (open_[i]) end_set_parameter(i);
        view_ = nullptr;
    }
    void begin_set_parameter(std::uint32_t index) override;
    void set_parameter_normalized(std::uint32_t index, double normalized) override;
    void end_set_parameter(std::uint32_t index) override;
    void request_callback() override {}
    bool request_resize(std::uint32_t width, std::uint32_t height) override;
    void mark_dirty() override;

private:
    framework::Parameter* param(std::uint32_t index) const {
        return index < component_->params.size() ? component_->params[index] : nullptr;
    }
    Component* component_;
    PlugView* view_;
    std::vector<bool> open_; // edits begun and not yet ended, by parameter index
};

class PlugView {
public:
    explicit PlugView(Component& c);
    ~PlugView();

    Slot<v3_plugin_view_cpp, PlugView> view_slot;
    Slot<v3_plugin_view_content_scale_cpp, PlugView> scale_slot;
    Slot<v3_timer_handler_cpp, PlugView> timer_slot;
    Slot<v3_event_handler_cpp, PlugView> event_slot;

    Component& component;
    std::atomic<uint32_t> refcount{1};
    v3_plugin_frame** frame = nullptr;
    v3_run_loop** run_loop = nullptr;
    std::shared_ptr<Vst3HostContext> context;
    std::unique_ptr<framework::Editor> editor;
    double host_scale = 0.0;

    v3_result query(const v3_tuid iid, void** obj) {
        if (!obj) return V3_INVALID_ARG;
        void* found = nullptr;
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_view_iid)) found = &view_slot;
        else if (v3_tuid_match(iid, v3_plugin_view_content_scale_iid)) found = &scale_slot;
        else if (v3_tuid_match(iid, v3_timer_handler_iid)) found = &timer_slot;
        else if (v3_tuid_match(iid, v3_event_handler_iid)) found = &event_slot;
        *obj = found;
        if (!found) return V3_NO_INTERFACE;
        refcount.fetch_add(1);
        return V3_OK;
    }
    uint32_t unref() {
        const uint32_t left = refcount.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    void remove();
    void size(uint32_t& w, uint32_t& h) const {
        if (editor) editor->size(w, h);
        else component.plugin->editor_size(w, h);
    }
    void wanted_size(uint32_t& w, uint32_t& h) const {
        if (editor) editor->wanted_size(w, h);
        else component.plugin->editor_size(w, h);
    }
};

PlugView* self(void* p) { return owner_of<PlugView>(p); }

// [any]
v3_result query_interface(void* p, const v3_tuid iid, void** obj) { return self(p)->query(iid, obj); }
// [any]
uint32_t ref(void* p) { return self(p)->refcount.fetch_add(1) + 1; }
// [any]
uint32_t unref(void* p) { return self(p)->unref(); }

// [ui]
v3_result is_platform_type_supported(void*, const char* type) {
    return type && std::strcmp(type, V3_VIEW_PLATFORM_TYPE_X11) == 0 ? V3_OK : V3_FALSE;
}
// [ui]
v3_result attached(void* p, void* parent, const char* type) {
    PlugView* v = self(p);
    if (!parent || is_platform_type_supported(p, type) != V3_OK || v->editor) return V3_FALSE;
    v->context = std::make_shared<Vst3HostContext>(v->component, *v);
    v->editor = v->component.plugin->create_editor(v->context);
    if (!v->editor || !v->editor->attach(reinterpret_cast<std::uintptr_t>(parent))) {
        v->remove();
        return V3_FALSE;
    }
    if (v->host_scale > 0.0) v->editor->set_host_scale(v->host_scale);
    if (v->frame) {
        v3_run_loop** loop = nullptr;
        if (v3_cpp_obj_query_interface(v->frame, v3_run_loop_iid, &loop) == V3_OK && loop) {
            v->run_loop = loop;
            v3_cpp_obj(v->run_loop)->register_timer(v->run_loop, reinterpret_cast<v3_timer_handler**>(&v->timer_slot),
                                           v->editor->timer_interval_ms());
            if (const int fd = v->editor->connection_fd(); fd >= 0)
                v3_cpp_obj(v->run_loop)->register_event_handler(v->run_loop, reinterpret_cast<v3_event_handler**>(&v->event_slot), fd);
        }
    }
    v->editor->show();
    return V3_OK;
}
// [ui]
v3_result removed(void* p) {
    self(p)->remove();
    return V3_OK;
}
// [ui] The wheel reaches the editor through its own X11 window.
v3_result on_wheel(void*, float) { return V3_FALSE; }
// [ui] Hosts that keep the keyboard focus hand keys over here; V3_TRUE tells the host the editor kept the
// key, so it is not also a host shortcut.
v3_result on_key(void* p, bool press, int16_t character, int16_t virtual_key, int16_t modifiers) {
    PlugView* v = self(p);
    if (!v->editor) return V3_FALSE;
    return v->editor->key(host_key(press, character, virtual_key, modifiers)) ? V3_TRUE : V3_FALSE;
}
v3_result on_key_down(void* p, int16_t character, int16_t virtual_key, int16_t modifiers) {
    return on_key(p, true, character, virtual_key, modifiers);
}
v3_result on_key_up(void* p, int16_t character, int16_t virtual_key, int16_t modifiers) {
    return on_key(p, false, character, virtual_key, modifiers);
}
// [ui]
v3_result get_size(void* p, v3_view_rect* rect) {
    if (!rect) return V3_INVALID_ARG;
    uint32_t w = 0, h = 0;
    self(p)->size(w, h);
    *rect = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return V3_OK;
}
// [ui]
v3_result on_size(void* p, v3_view_rect* rect) {
    PlugView* v = self(p);
    if (!rect) return V3_INVALID_ARG;
    if (v->editor) v->editor->set_size(static_cast<uint32_t>(rect->right - rect->left), static_cast<uint32_t>(rect->bottom - rect->top));
    return V3_OK;
}
// [ui]
v3_result on_focus(void*, v3_bool) { return V3_OK; }
// [ui]
v3_result set_frame(void* p, v3_plugin_frame** frame) {
    PlugView* v = self(p);
    if (frame) v3_cpp_obj_ref(frame);
    if (v->frame) v3_cpp_obj_unref(v->frame);
    v->frame = frame;
    return V3_OK;
}
// [ui] The editor zooms as a whole; hosts do not resize it freely.
v3_result can_resize(void*) { return V3_FALSE; }
// [ui] Hosts check the size the editor asked for in resize_view before they apply it.
v3_result check_size_constraint(void* p, v3_view_rect* rect) {
    if (!rect) return V3_INVALID_ARG;
    uint32_t w = 0, h = 0;
    self(p)->wanted_size(w, h);
    rect->right = rect->left + static_cast<int32_t>(w);
    rect->bottom = rect->top + static_cast<int32_t>(h);
    return V3_OK;
}
// [ui]
v3_result set_content_scale_factor(void* p, float factor) {
    PlugView* v = self(p);
    v->host_scale = factor;
    return v->editor && v->editor->set_host_scale(factor) ? V3_OK : V3_FALSE;
}
// [ui] The run loop's timer.
void on_timer(void* p) {
    if (PlugView* v = self(p); v->editor) v->editor->idle();
}
// [ui] The X connection has events waiting.
void on_fd_is_set(void* p, int) {
    if (PlugView* v = self(p); v->editor) v->editor->idle();
}

const v3_plugin_view_cpp view_vtable{
    {query_interface, ref, unref},
    {is_platform_type_supported, attached, removed, on_wheel, on_key_down, on_key_up, get_size, on_size, on_focus,
     set_frame, can_resize, check_size_constraint},
};
const v3_plugin_view_content_scale_cpp scale_vtable{{query_interface, ref, unref}, {set_content_scale_factor}};
const v3_timer_handler_cpp timer_vtable{{query_interface, ref, unref}, {on_timer}};
const v3_event_handler_cpp event_vtable{{query_interface, ref, unref}, {on_fd_is_set}};

PlugView::PlugView(Component& c)
    : view_slot{&view_vtable, this}, scale_slot{&scale_vtable, this}, timer_slot{&timer_vtable, this},
      event_slot{&event_vtable, this}, component(c) {
    component.ref();
}

PlugView::~PlugView() {
    remove();
    if (frame) v3_cpp_obj_unref(frame);
    component.unref();
}

void PlugView::remove() {
    if (run_loop) {
        v3_cpp_obj(run_loop)->unregister_timer(run_loop, reinterpret_cast<v3_timer_handler**>(&timer_slot));
        v3_cpp_obj(run_loop)->unregister_event_handler(run_loop, reinterpret_cast<v3_event_handler**>(&event_slot));
        v3_cpp_obj_unref(run_loop);
        run_loop = nullptr;
    }
    if (context) context->detach();
    editor.reset();
    context.reset();
}

void Vst3HostContext::begin_set_parameter(std::uint32_t index) {
    framework::Parameter* p = param(index);
    if (!p || open_[index]) return;
    open_[index] = true;
    if (component_->handler) v3_cpp_obj(component_->handler)->begin_edit(component_->handler, p->hash());
}
void Vst3HostContext::set_parameter_normalized(std::uint32_t index, double normalized) {
    framework::Parameter* p = param(index);
    if (!p) return;
    p->set_normalized(normalized);
    if (component_->handler) v3_cpp_obj(component_->handler)->perform_edit(component_->handler, p->hash(), p->normalized());
}
void Vst3HostContext::end_set_parameter(std::uint32_t index) {
    framework::Parameter* p = param(index);
    if (!p || !open_[index]) return;
    open_[index] = false;
    if (component_->handler) v3_cpp_obj(component_->handler)->end_edit(component_->handler, p->hash());
}
// [ui] From the editor's run-loop timer. Only IComponentHandler2 can say "state changed": no restart
// flag means that (values-changed only makes the host re-read parameters), so without it nothing is sent.
void Vst3HostContext::mark_dirty() {
    v3_component_handler** handler = component_->handler;
    if (!handler) return;
    v3_component_handler2** handler2 = nullptr;
    if (v3_cpp_obj_query_interface(handler, v3_component_handler2_iid, &handler2) != V3_OK || !handler2) return;
    v3_cpp_obj(handler2)->set_dirty(handler2, true);
    v3_cpp_obj_unref(handler2);
}
bool Vst3HostContext::request_resize(std::uint32_t width, std::uint32_t height) {
    if (!view_ || !view_->frame) return false;
    v3_view_rect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return v3_cpp_obj(view_->frame)->resize_view(view_->frame, reinterpret_cast<v3_plugin_view**>(&view_->view_slot), &rect) == V3_OK;
}

} // namespace

void* create_view(Component& component) {
    auto* view = new PlugView(component);
    return &view->view_slot;
}

} // namespace velto_plugin::vst3
