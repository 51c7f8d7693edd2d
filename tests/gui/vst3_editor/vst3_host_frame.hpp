#pragma once
// The host side of a VST3 editor on Linux, as a DAW provides it: an IPlugFrame that also offers the
// IRunLoop (timers and file-descriptor handlers, called back on the UI thread), and an
// IComponentHandler that records the edits the editor sends. Plain objects laid out as the C++ vtable
// ABI expects: each interface is a slot whose first word points to its vtable.

#include <travesty/edit_controller.h>
#include <travesty/view.h>

#include <chrono>
#include <string>
#include <vector>

namespace vst3_gui_test {

// Counts the references the plug-in holds, so a test can check that it gives them all back.
class RefCounted {
public:
    int references() const { return references_; }

protected:
    int references_ = 0;
};

class HostFrame : public RefCounted {
public:
    HostFrame();
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    v3_plugin_frame** frame() { return reinterpret_cast<v3_plugin_frame**>(&frame_slot_); }

    struct Timer {
        v3_timer_handler** handler;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };
    struct FdHandler {
        v3_event_handler** handler;
        int fd;
    };
    const std::vector<Timer>& timers() const { return timers_; }
    const std::vector<FdHandler>& fd_handlers() const { return fd_handlers_; }
    int unregistered_timers() const { return unregistered_timers_; }
    int unregistered_fd_handlers() const { return unregistered_fd_handlers_; }
    // When set, resize_view answers that the host keeps the current size.
    bool refuse_resize = false;
    // Sizes the plug-in asked for through resize_view.
    const std::vector<v3_view_rect>& resize_requests() const { return resize_requests_; }

    // The host's run loop for `seconds`: waits on the registered descriptors until the next timer is
    // due, calls on_fd_is_set for every readable descriptor and on_timer for every due timer.
    void run(double seconds);

private:
    struct Slot {
        const void* vtable;
        HostFrame* owner;
    };
    static HostFrame* owner(void* slot) { return static_cast<Slot*>(slot)->owner; }
    static v3_result query(void* self, const v3_tuid iid, void** obj);
    static uint32_t ref(void* self);
    static uint32_t unref(void* self);

    Slot frame_slot_;
    Slot loop_slot_;
    std::vector<Timer> timers_;
    std::vector<FdHandler> fd_handlers_;
    std::vector<v3_view_rect> resize_requests_;
    int unregistered_timers_ = 0;
    int unregistered_fd_handlers_ = 0;
};

// Records "begin <id>", "perform <id> <value>", "end <id>" and "restart <flags>".
class ComponentHandler : public RefCounted {
public:
    ComponentHandler();
    ComponentHandler(const ComponentHandler&) = delete;
    ComponentHandler& operator=(const ComponentHandler&) = delete;
    v3_component_handler** get() { return reinterpret_cast<v3_component_handler**>(&slot_); }
    std::vector<std::string> take_calls();

private:
    struct Vtable : v3_funknown {
        v3_component_handler handler;
    };
    struct Slot {
        const Vtable* vtable;
        ComponentHandler* owner;
    };
    static ComponentHandler* owner(void* slot) { return static_cast<Slot*>(slot)->owner; }
    Slot slot_;
    std::vector<std::string> calls_;
};

} // namespace vst3_gui_test
