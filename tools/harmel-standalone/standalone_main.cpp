// harmel-standalone: runs the Harmel plug-in outside a DAW. Loads the built binary through its CLAP
// entry as a host would, opens the editor in a top-level X11 window, drives the editor's timer and
// parameter flushes, keeps the plug-in (and so its MTS-ESP master) running until the window closes,
// keeps the plug-in state in the user's data folder (written within a second of every change and on
// exit, so the Set survives a restart and a crash), and, when a JACK server runs, carries the plug-in's
// MIDI tuning messages to the JACK port "Harmel:tuning out".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clap_host.hpp"
#include "midi_port.hpp"
#include "state_file.hpp"
#include "state_saver.hpp"

#ifndef HARMEL_DEFAULT_PLUGIN_PATH
#define HARMEL_DEFAULT_PLUGIN_PATH ""
#endif

namespace {

// Ctrl+C in the terminal, a session's SIGTERM or a closed terminal end the program like closing the
// window, so the Set is saved instead of lost.
volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll() returns at once
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// A lost X connection (the server went away, or the window's client was killed) ends the program
// inside Xlib, which exits after this handler: save the Set first. The connection is only used by
// the main loop, so this runs on the main thread outside any plug-in call.
std::function<void()> on_lost_display;

int lost_display(Display*) {
    std::fprintf(stderr, "harmel-standalone: lost the connection to the X display; saving the state\n");
    if (auto finish = std::exchange(on_lost_display, nullptr)) finish();
    std::_Exit(1);
}

void usage() {
    std::fprintf(stderr,
                 "usage: harmel-standalone [--plugin PATH] [--state FILE] [--midi-connect PORT]\n"
                 "  --plugin PATH  the Harmel plug-in binary (default: ~/.clap/Harmel.clap,\n"
                 "                 then /usr/lib/clap/Harmel.clap, then the build's)\n"
                 "  --state FILE   where the plug-in state is kept (default: %s)\n"
                 "  --midi-connect PORT  connect the JACK port Harmel:tuning out to PORT (client:port)\n",
                 clap_standalone::default_state_path().c_str());
}

// JACK's largest period: no cycle is ever longer.
constexpr std::uint32_t MAX_BLOCK_FRAMES = 8192;

struct PluginBlocks final : clap_standalone::BlockProcessor {
    explicit PluginBlocks(clap_standalone::Instance& instance) : plugin(instance) {}
    void process_block(std::uint32_t frames, const clap_output_events_t* out) override {
        plugin.process_block(frames, out);
    }
    clap_standalone::Instance& plugin;
};

std::string find_plugin() {
    std::vector<std::string> candidates;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        candidates.push_back(std::string(home) + "/.clap/Harmel.clap");
    candidates.emplace_back("/usr/lib/clap/Harmel.clap"); // the release archive's system-wide install
    candidates.emplace_back(HARMEL_DEFAULT_PLUGIN_PATH);
    for (const auto& c : candidates) {
        if (c.empty()) continue;
        if (std::FILE* f = std::fopen(c.c_str(), "rb")) {
            std::fclose(f);
            return c;
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::string plugin_path;
    std::string state_path = clap_standalone::default_state_path();
    std::vector<std::string> midi_destinations;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plugin" && i + 1 < argc) plugin_path = argv[++i];
        else if (arg == "--state" && i + 1 < argc) state_path = argv[++i];
        else if (arg == "--midi-connect" && i + 1 < argc) midi_destinations.emplace_back(argv[++i]);
        else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    if (plugin_path.empty()) plugin_path = find_plugin();
    if (plugin_path.empty()) {
        std::fprintf(stderr, "harmel-standalone: Harmel.clap not found; install it (scripts) or pass --plugin\n");
        return 1;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "harmel-standalone: no X display (is DISPLAY set?)\n");
        return 1;
    }

    auto library = clap_standalone::Library::load(plugin_path);
    if (!library) {
        std::fprintf(stderr, "harmel-standalone: %s\n", library.error().c_str());
        return 1;
    }
    auto instance = (*library)->create(*library);
    if (!instance) {
        std::fprintf(stderr, "harmel-standalone: %s\n", instance.error().c_str());
        return 1;
    }
    auto& plugin = **instance;

    if (auto saved = clap_standalone::read_state_file(state_path); saved && !saved->empty()) {
        if (auto loaded = plugin.load_state(*saved); !loaded) {
            // Closing saves over the file: keep the refused one aside so the user's Set is not lost.
            const std::string kept = state_path + ".unreadable";
            const bool moved = std::rename(state_path.c_str(), kept.c_str()) == 0;
            std::fprintf(stderr, "harmel-standalone: %s; starting from the default project%s%s\n", loaded.error().c_str(),
                         moved ? " (the refused state is kept in " : "", moved ? (kept + ")").c_str() : "");
        }
    } else if (!saved) {
        std::fprintf(stderr, "harmel-standalone: %s\n", saved.error().c_str());
    }

    // The JACK port, when a server runs: its cycles drive the plug-in's process(), so the MIDI tuning
    // messages the plug-in emits leave in the same cycle. Without it the plug-in is never activated.
    PluginBlocks blocks(plugin);
    auto midi = clap_standalone::MidiPort::open_default();
    if (midi) {
        auto started = plugin.activate((*midi)->sample_rate(), MAX_BLOCK_FRAMES);
        if (started) started = (*midi)->start(blocks);
        if (!started) {
            plugin.deactivate();
            midi = std::unexpected(started.error());
        }
    }
    for (const std::string& destination : midi_destinations) {
        if (!midi) {
            std::fprintf(stderr, "harmel-standalone: %s\n", midi.error().c_str());
            break;
        }
        if (auto connected = (*midi)->connect(destination); !connected)
            std::fprintf(stderr, "harmel-standalone: %s\n", connected.error().c_str());
    }
    plugin.set_midi_port_status([&midi] { return midi ? (*midi)->status() : midi.error(); });

    clap_standalone::StateWriter writer(state_path);
    clap_standalone::SaveSchedule schedule;
    // Hands the current state to the writer; the disk work happens on its thread.
    auto take_state = [&] {
        schedule.taken();
        if (auto state = plugin.save_state(); state) {
            writer.submit(std::move(*state));
        } else {
            std::fprintf(stderr, "harmel-standalone: %s\n", state.error().c_str());
        }
    };
    // Stops the port, closes the editor, saves the state and ends the plug-in (its MTS-ESP master
    // deregisters).
    auto finish = [&] {
        if (midi) (*midi)->stop();
        plugin.deactivate();
        plugin.close_editor();
        take_state();
        if (auto written = writer.flush(); !written)
            std::fprintf(stderr, "harmel-standalone: %s\n", written.error().c_str());
        plugin.set_midi_port_status(nullptr);
        instance->reset();
        midi = std::unexpected(std::string());
    };
    // From here on the project is worth saving.
    install_stop_handlers();
    on_lost_display = finish;
    XSetIOErrorHandler(lost_display);

    std::uint32_t width = 420, height = 350;
    plugin.editor_size(width, height);
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "Velto Harmel");
    XClassHint class_hint{const_cast<char*>("harmel-standalone"), const_cast<char*>("VeltoHarmel")};
    XSetClassHint(display, window, &class_hint);
    // The owner's process id (EWMH), so window managers and tools can tell which program the window is.
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &wm_delete, 1);
    auto fix_size = [&](std::uint32_t w, std::uint32_t h) {
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = static_cast<int>(w);
        hints.min_height = hints.max_height = static_cast<int>(h);
        XSetWMNormalHints(display, window, &hints);
    };
    fix_size(width, height);
    XSelectInput(display, window, StructureNotifyMask);

    if (auto opened = plugin.open_editor(window); !opened) {
        std::fprintf(stderr, "harmel-standalone: %s\n", opened.error().c_str());
        on_lost_display = nullptr;
        finish();
        return 1;
    }
    // Shown only now, at the size of the opened editor: that one fits the screen (the editor opens at a
    // smaller interface scale when the preferred one would not).
    if (std::uint32_t w = 0, h = 0; plugin.editor_size(w, h) && w > 0 && h > 0 && (w != width || h != height)) {
        width = w;
        height = h;
        fix_size(w, h);
        XResizeWindow(display, window, w, h);
    }
    XMapWindow(display, window);
    XSync(display, False);

    bool running = true;
    bool window_gone = false;
    while (running && stop_requested == 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == wm_delete) running = false;
            if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                running = false;
                window_gone = true;
            }
        }
        plugin.pump();
        // Changes reach the file within a second; the writer thread does the disk work.
        (void)plugin.take_param_events();
        const auto now = clap_standalone::SaveSchedule::Clock::now();
        if (plugin.take_state_changed()) schedule.changed(now);
        if (schedule.due(now)) take_state();
        if (auto failed = writer.take_error())
            std::fprintf(stderr, "harmel-standalone: %s\n", failed->c_str());
        // Follow the editor's size when its interface scale changes.
        std::uint32_t w = 0, h = 0;
        if (plugin.editor_size(w, h) && (w != width || h != height) && w > 0 && h > 0) {
            width = w;
            height = h;
            fix_size(w, h);
            XResizeWindow(display, window, w, h);
            XFlush(display);
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Until the next timer is due (the editor's ticks), at most one tick of 16 ms: callbacks the
        // plug-in asks for between ticks wait no longer than that.
        std::uint32_t wait_ms = plugin.next_timer_ms(16);
        if (const auto due = schedule.due_at()) {
            const auto until = std::chrono::ceil<std::chrono::milliseconds>(
                *due - clap_standalone::SaveSchedule::Clock::now());
            wait_ms = std::min<std::uint32_t>(
                wait_ms, static_cast<std::uint32_t>(std::max<std::int64_t>(until.count(), 0)));
        }
        poll(&fd, 1, static_cast<int>(wait_ms));
    }

    finish();
    on_lost_display = nullptr;
    if (!window_gone) XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
