/*
 * Implements the host half of a VST3 editor test: a frame object that exposes the plug-in frame
 * and run-loop interfaces, plus a component handler that logs edit calls as strings. Each
 * interface is a slot holding a pointer to a shared static vtable and a pointer back to its owner.
 * The plug-in registers timers and descriptor handlers through the run-loop slot. run() then polls
 * those descriptors and fires due timers, calling back into the plug-in's handler objects.
 * Successful queries and refs raise one counter per owner and unrefs lower it, which tests read
 * through references(). The slots are filled only in the constructors, so the objects must be
 * constructed before their pointers are handed out.
 */
#include "vst3_host_frame.hpp"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace vst3_gui_test {

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

// The FUnknown and frame IDs both resolve to the frame slot, and the run-loop ID resolves to the
// loop slot, so a plug-in can query either slot and reach the other. On a miss *obj is set to null
// and no reference is counted.
v3_result HostFrame::query(void* self, const v3_tuid iid, void** obj) {
    if (obj == nullptr) return V3_INVALID_ARG;
    HostFrame* f = owner(self);
    void* found = nullptr;
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid)) found = &f->frame_slot_;
    else if (v3_tuid_match(iid, v3_run_loop_iid)) found = &f->loop_slot_;
    *obj = found;
    if (found == nullptr) return V3_NO_INTERFACE;
    ++f->references_;
    return V3_OK;
}

// Both slots share the owner's one counter, so references taken through the frame and through the
// run loop add up together.
uint32_t HostFrame::ref(void* self) { return static_cast<uint32_t>(++owner(self)->references_); }
uint32_t HostFrame::unref(void* self) { return static_cast<uint32_t>(--owner(self)->references_); }

HostFrame::HostFrame() {
    // These are function-local statics, so every HostFrame shares one vtable per interface and is
    // told apart only by the slot's owner field.
    static const v3_plugin_frame_cpp frame_vtable{
        {query, ref, unref},
        {[](void* self, v3_plugin_view**, v3_view_rect* rect) -> v3_result {
            if (rect == nullptr) return V3_INVALID_ARG;
            // Every request is recorded, refused ones too, so a test sees each size the plug-in
            // asked for.
            owner(self)->resize_requests_.push_back(*rect);
            return owner(self)->refuse_resize ? V3_FALSE : V3_OK;
        }}};
    static const v3_run_loop_cpp loop_vtable{
        {query, ref, unref},
        {[](void* self, v3_event_handler** handler, int fd) -> v3_result {
             if (handler == nullptr || fd < 0) return V3_INVALID_ARG;
             owner(self)->fd_handlers_.push_back({handler, fd});
             return V3_OK;
         },
         [](void* self, v3_event_handler** handler) -> v3_result {
             auto& list = owner(self)->fd_handlers_;
             const auto before = list.size();
             // Removes every entry registered under this handler, whatever descriptor it used.
             // Unregistering one that was never registered returns invalid and is not counted.
             std::erase_if(list, [&](const FdHandler& h) { return h.handler == handler; });
             if (list.size() == before) return V3_INVALID_ARG;
             ++owner(self)->unregistered_fd_handlers_;
             return V3_OK;
         },
         [](void* self, v3_timer_handler** handler, uint64_t ms) -> v3_result {
             if (handler == nullptr) return V3_INVALID_ARG;
             // A zero period is raised to 1 ms, so a timer can never be due on every pass. The
             // first call comes one period after registration.
             const auto period = std::chrono::milliseconds(std::max<uint64_t>(ms, 1));
             owner(self)->timers_.push_back({handler, period, Clock::now() + period});
             return V3_OK;
         },
         [](void* self, v3_timer_handler** handler) -> v3_result {
             auto& list = owner(self)->timers_;
             const auto before = list.size();
             std::erase_if(list, [&](const Timer& t) { return t.handler == handler; });
             if (list.size() == before) return V3_INVALID_ARG;
             ++owner(self)->unregistered_timers_;
             return V3_OK;
         }}};
    // Only after these assignments can query, ref and the callbacks find their owner.
    frame_slot_ = {&frame_vtable, this};
    loop_slot_ = {&loop_vtable, this};
}

void HostFrame::run(double seconds) {
    // Converts fractional seconds to clock ticks: 0.25 gives a deadline 250 ms ahead.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        auto wake = end;
        for (const Timer& t : timers_) wake = std::min(wake, t.due);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        // Copies: a callback may (un)register handlers.
        const std::vector<FdHandler> handlers = fd_handlers_;
        std::vector<pollfd> fds;
        for (const FdHandler& h : handlers) fds.push_back({h.fd, POLLIN, 0});
        // Truncated to whole milliseconds and clamped at zero for an overdue timer: a timer 2.7 ms
        // away gives a 2 ms timeout.
        const int timeout = static_cast<int>(std::max<long long>(wait.count(), 0));
        if (fds.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
        else if (::poll(fds.data(), fds.size(), timeout) > 0) {
            // Indexes the copy, which matches fds one to one even if a callback changed
            // fd_handlers_ meanwhile.
            for (std::size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0) v3_cpp_obj(handlers[i].handler)->on_fd_is_set(handlers[i].handler, handlers[i].fd);
        }
        const auto now = Clock::now();
        const std::vector<Timer> due = timers_;
        for (const Timer& t : due) {
            if (t.due > now) continue;
            // Rescheduling matches the live list by handler and sets the due time to now plus its
            // own period, so a timer that fell far behind is called once, not repeatedly to catch
            // up.
            for (Timer& mine : timers_)
                if (mine.handler == t.handler) mine.due = now + mine.period;
            v3_cpp_obj(t.handler)->on_timer(t.handler);
        }
    }
}

ComponentHandler::ComponentHandler() {
    static const Vtable vtable{
        {[](void* self, const v3_tuid iid, void** obj) -> v3_result {
             if (obj == nullptr) return V3_INVALID_ARG;
             if (!v3_tuid_match(iid, v3_funknown_iid) && !v3_tuid_match(iid, v3_component_handler_iid)) {
                 *obj = nullptr;
                 return V3_NO_INTERFACE;
             }
             *obj = self;
             ++owner(self)->references_;
             return V3_OK;
         },
         [](void* self) -> uint32_t { return static_cast<uint32_t>(++owner(self)->references_); },
         [](void* self) -> uint32_t { return static_cast<uint32_t>(--owner(self)->references_); }},
        {[](void* self, v3_param_id id) -> v3_result {
             // Calls are logged in arrival order: perform of id 3 with 0.5 becomes "perform 3
             // 0.5".
             owner(self)->calls_.push_back("begin " + std::to_string(id));
             return V3_OK;
         },
         [](void* self, v3_param_id id, double value) -> v3_result {
             char text[32];
             // %g keeps the text short: 0.25 prints as 0.25, and 1e-07 prints in exponent form.
             std::snprintf(text, sizeof text, "%g", value);
             owner(self)->calls_.push_back("perform " + std::to_string(id) + " " + text);
             return V3_OK;
         },
         [](void* self, v3_param_id id) -> v3_result {
             owner(self)->calls_.push_back("end " + std::to_string(id));
             return V3_OK;
         },
         [](void* self, int32_t flags) -> v3_result {
             owner(self)->calls_.push_back("restart " + std::to_string(flags));
             return V3_OK;
         }}};
    slot_ = {&vtable, this};
}

std::vector<std::string> ComponentHandler::take_calls() {
    std::vector<std::string> out;
    // Swapping hands over the log and leaves calls_ empty, so each call returns only what arrived
    // since the previous one.
    out.swap(calls_);
    return out;
}

} // namespace vst3_gui_test
