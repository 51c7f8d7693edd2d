// The CLAP gui extension (X11 embedding only) and the timer that drives the editor.
#include "instance.hpp"

#include <cstring>

namespace velto_plugin::clap {

namespace {

Instance* self(const clap_plugin_t* plugin) { return static_cast<Instance*>(plugin->plugin_data); }

// [main]
bool gui_is_api_supported(const clap_plugin_t*, const char* api, bool is_floating) {
    return api && !is_floating && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
}
// [main]
bool gui_get_preferred_api(const clap_plugin_t*, const char** api, bool* is_floating) {
    if (api) *api = CLAP_WINDOW_API_X11;
    if (is_floating) *is_floating = false;
    return true;
}
// [main]
bool gui_create(const clap_plugin_t* plugin, const char* api, bool is_floating) {
    Instance* inst = self(plugin);
    if (!gui_is_api_supported(plugin, api, is_floating) || inst->editor) return false;
    inst->gui_context = std::make_shared<ClapHostContext>(inst);
    inst->editor = inst->plugin->create_editor(inst->gui_context);
    if (!inst->editor) {
        inst->gui_context->detach();
        inst->gui_context.reset();
        return false;
    }
    return true;
}
// [main]
void gui_destroy(const clap_plugin_t* plugin) {
    Instance* inst = self(plugin);
    if (inst->timer_id != CLAP_INVALID_ID && inst->host_timer && inst->host_timer->unregister_timer)
        inst->host_timer->unregister_timer(inst->host, inst->timer_id);
    inst->timer_id = CLAP_INVALID_ID;
    // A drag cut short by the window closing still ends its gesture for the host.
    if (inst->gui_context) inst->gui_context->close();
    inst->editor.reset();
    inst->gui_context.reset();
}
// [main]
bool gui_set_scale(const clap_plugin_t* plugin, double scale) {
    Instance* inst = self(plugin);
    return inst->editor && inst->editor->set_host_scale(scale);
}
// [main]
bool gui_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    Instance* inst = self(plugin);
    if (!width || !height) return false;
    if (inst->editor) inst->editor->size(*width, *height);
    else inst->plugin->editor_size(*width, *height);
    return true;
}
// [main] The editor zooms as a whole; its size follows the interface scale, not the host.
bool gui_can_resize(const clap_plugin_t*) { return false; }
// [main]
bool gui_get_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
// [main] The only size the editor takes is the one its interface scale asks for.
bool gui_adjust_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    Instance* inst = self(plugin);
    if (!width || !height) return false;
    if (inst->editor) inst->editor->wanted_size(*width, *height);
    else inst->plugin->editor_size(*width, *height);
    return true;
}
// [main]
bool gui_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
    Instance* inst = self(plugin);
    return inst->editor && inst->editor->set_size(width, height);
}
// [main]
bool gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
    Instance* inst = self(plugin);
    if (!inst->editor || !window || !window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0) return false;
    if (!inst->editor->attach(static_cast<std::uintptr_t>(window->x11))) return false;
    if (inst->host_timer && inst->host_timer->register_timer && inst->timer_id == CLAP_INVALID_ID) {
        clap_id id = CLAP_INVALID_ID;
        if (inst->host_timer->register_timer(inst->host, inst->editor->timer_interval_ms(), &id)) inst->timer_id = id;
    }
    return true;
}
// [main] Embedded only.
bool gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
// [main]
void gui_suggest_title(const clap_plugin_t*, const char*) {}
// [main]
bool gui_show(const clap_plugin_t* plugin) {
    Instance* inst = self(plugin);
    if (!inst->editor) return false;
    inst->editor->show();
    return true;
}
// [main]
bool gui_hide(const clap_plugin_t* plugin) {
    Instance* inst = self(plugin);
    if (!inst->editor) return false;
    inst->editor->hide();
    return true;
}

// [main] Pumps the editor's window events and frames.
void timer_on_timer(const clap_plugin_t* plugin, clap_id timer_id) {
    Instance* inst = self(plugin);
    if (inst->editor && timer_id == inst->timer_id) inst->editor->idle();
}

} // namespace

extern const clap_plugin_gui_t gui_ext;
const clap_plugin_gui_t gui_ext{gui_is_api_supported, gui_get_preferred_api, gui_create, gui_destroy, gui_set_scale,
                                gui_get_size, gui_can_resize, gui_get_resize_hints, gui_adjust_size, gui_set_size,
                                gui_set_parent, gui_set_transient, gui_suggest_title, gui_show, gui_hide};
extern const clap_plugin_timer_support_t timer_ext;
const clap_plugin_timer_support_t timer_ext{timer_on_timer};

} // namespace velto_plugin::clap
