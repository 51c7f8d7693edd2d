// harmel-standalone as a user runs it: started with a private HOME and the MTS-ESP test double, its
// window found on the X server, closed the way a window manager closes it, and restarted with a Set
// written into its state file, which must survive the restart and the next save.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "harmel_test/command_output.hpp"
#include "jack_server.hpp"
#include "x11_capture.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The CLAP state chunk: u64 little-endian length, then exactly that many bytes of JSON.
std::optional<json> decode_chunk(const std::string& bytes) {
    if (bytes.size() < 8) return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    if (length != bytes.size() - 8) return std::nullopt;
    json document = json::parse(bytes.substr(8), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    return document;
}

std::string encode_chunk(const json& document) {
    const std::string text = document.dump();
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
    return out + text;
}

// One run of the program, killed if a test leaves it behind.
class Standalone {
public:
    Standalone(const fs::path& root, const fs::path& log, std::vector<std::string> args = {},
               const std::vector<std::string>& extra_env = {}) {
        std::vector<std::string> env = {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                                        "XDG_DATA_HOME=" + (root / "data").string(),
                                        std::string("HARMEL_MTS_LIBRARY=") + MTS_DOUBLE_PATH, "PATH=/usr/bin:/bin"};
        if (const char* display = std::getenv("DISPLAY")) env.push_back(std::string("DISPLAY=") + display);
        if (const char* xauthority = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + xauthority);
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        args.insert(args.begin(), HARMEL_STANDALONE_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(HARMEL_STANDALONE_PATH, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
    }
    ~Standalone() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            exit_status_ = status;
            return false;
        }
        return true;
    }
    // The exit status once the program has ended within `seconds`.
    std::optional<int> wait_exit(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (running() || !exit_status_ || !WIFEXITED(*exit_status_)) return std::nullopt;
        return WEXITSTATUS(*exit_status_);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

using harmel_test::command_output;

class StandaloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        root = fs::temp_directory_path() / ("harmel-standalone-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path state_path() const { return root / "data" / "veltoaudio" / "harmel" / "standalone-state.bin"; }

    // The program's top-level window, found as a user's tools find it: by its owner and its name.
    std::uintptr_t wait_for_window(Standalone& app, const fs::path& log) {
        const std::string search = "xdotool search --all --maxdepth 1 --pid " + std::to_string(app.pid()) +
                                   " --name '^Velto Harmel$' 2>/dev/null";
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            if (!app.running()) {
                ADD_FAILURE() << "harmel-standalone ended early: " << read_file(log);
                return 0;
            }
            const std::string found = command_output(search);
            if (!found.empty()) return std::stoul(found);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no window named Velto Harmel within 20 s";
        return 0;
    }

    // The top-level window exists before the plug-in has embedded its editor in it: wait for the child.
    bool wait_for_editor(std::uintptr_t window) {
        ::Display* d = static_cast<::Display*>(x.native());
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(d, static_cast<Window>(window), &root, &parent, &children, &count) != 0) {
                if (children != nullptr) XFree(children);
                if (count > 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // What a window manager sends when the user closes the window: WM_PROTOCOLS / WM_DELETE_WINDOW.
    void send_delete_window(std::uintptr_t window) {
        ::Display* d = static_cast<::Display*>(x.native());
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window);
        event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, static_cast<Window>(window), False, NoEventMask, &event);
        XSync(d, False);
    }

    gui_test::Image capture(std::uintptr_t window, const std::string& name) {
        auto image = x.capture(window);
        EXPECT_TRUE(image.has_value());
        if (!image) return {};
        std::cout << "screenshot: " << image->save_png(name) << "\n";
        return *image;
    }

    gui_test::Display x;
    fs::path root;
};

const gui_test::Rgb dark_panel = gui_test::rgb_hex(0x202220);
// Window coordinates at 100 %: the Scale set tab in the scale panel's top bar, and the clear icon of the
// second row of the Set panel.
const std::string SET_TAB = "48 60";
const std::string SECOND_ROW_CLEAR = "228 121";

TEST_F(StandaloneTest, SetSurvivesARestart) {
    const fs::path log = root / "standalone.log";
    json saved;
    {
        Standalone app(root, log);
        const std::uintptr_t window = wait_for_window(app, log);
        ASSERT_NE(window, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const auto image = capture(window, "standalone_default");
        ASSERT_EQ(image.width, 420u);
        ASSERT_EQ(image.height, 350u);
        EXPECT_GT(image.count(dark_panel, 0, 60, 420, 300), 420u * 240u * 6 / 10);
        send_delete_window(window);
        ASSERT_EQ(app.wait_exit(20), 0) << read_file(log);
    }
    EXPECT_EQ(read_file(log).find("harmel-standalone:"), std::string::npos) << read_file(log);
    ASSERT_TRUE(fs::exists(state_path()));
    auto chunk = decode_chunk(read_file(state_path()));
    ASSERT_TRUE(chunk.has_value()) << read_file(state_path());
    ASSERT_TRUE(chunk->at("fields").at("harmel-project-v1").is_string());
    json project = json::parse(chunk->at("fields").at("harmel-project-v1").get<std::string>());
    ASSERT_EQ(project.at("slots").size(), 32u);
    EXPECT_EQ(project.at("slots")[0].at("display_name"), "12 EDO");
    EXPECT_TRUE(project.at("slots")[1].is_null());
    EXPECT_EQ(chunk->at("params").at("set_position"), json({{"i32", 0}}));

    // A Set of two slots with the second selected, as a host project would hold it.
    json five = project.at("slots")[0];
    five["source_id"] = nullptr;
    five["display_name"] = "Five steps";
    five["scl_text"] = "! five.scl\nFive steps\n5\n240.0\n480.0\n720.0\n960.0\n2/1\n";
    project["slots"][1] = five;
    project["allocated_slots"] = 3;
    project["scale_set"] = true;
    project["parameters"]["position"] = project["parameters"]["position"].is_number_float() ? json(1.0) : json(1);
    (*chunk)["fields"]["harmel-project-v1"] = project.dump();
    (*chunk)["params"]["set_position"] = {{"i32", 1}};
    {
        std::ofstream out(state_path(), std::ios::binary | std::ios::trunc);
        out << encode_chunk(*chunk);
    }

    {
        Standalone app(root, log);
        const std::uintptr_t window = wait_for_window(app, log);
        ASSERT_NE(window, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        capture(window, "standalone_restarted");
        // Destroying the window is the other way a session ends it.
        ASSERT_TRUE(gui_test::xdotool("windowclose " + std::to_string(window)));
        ASSERT_EQ(app.wait_exit(20), 0) << read_file(log);
    }
    EXPECT_EQ(read_file(log).find("harmel-standalone:"), std::string::npos) << read_file(log);
    auto again = decode_chunk(read_file(state_path()));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->at("params").at("set_position"), json({{"i32", 1}}));
    const json restored = json::parse(again->at("fields").at("harmel-project-v1").get<std::string>());
    EXPECT_EQ(restored.at("slots")[0].at("display_name"), "12 EDO");
    EXPECT_EQ(restored.at("slots")[1].at("display_name"), "Five steps");
    EXPECT_EQ(restored.at("slots")[1].at("scl_text"), five.at("scl_text"));
    EXPECT_EQ(restored.at("allocated_slots"), 3);
    EXPECT_EQ(restored.at("scale_set"), true);
}

// What the user reported: a slot removed, a few seconds' wait, then the program killed with SIGKILL. The
// Set must come back without the slot: the state is written shortly after the change, not only on exit.
TEST_F(StandaloneTest, ARemovedSlotStaysRemovedAfterAKill) {
    const fs::path log = root / "standalone.log";
    {
        Standalone app(root, log); // a first run writes the default state on exit
        const std::uintptr_t window = wait_for_window(app, log);
        ASSERT_NE(window, 0u);
        send_delete_window(window);
        ASSERT_EQ(app.wait_exit(20), 0) << read_file(log);
    }
    auto chunk = decode_chunk(read_file(state_path()));
    ASSERT_TRUE(chunk.has_value());
    json project = json::parse(chunk->at("fields").at("harmel-project-v1").get<std::string>());
    const json twelve = project.at("slots")[0];
    const auto named = [&](const std::string& name, int steps) {
        json slot = twelve;
        slot["source_id"] = nullptr;
        slot["display_name"] = name;
        std::string text = "! " + name + "\n" + name + "\n" + std::to_string(steps) + "\n";
        for (int i = 1; i <= steps; ++i) text += std::to_string(1200.0 * i / steps) + "\n";
        slot["scl_text"] = text;
        return slot;
    };
    project["slots"][1] = named("Five steps", 5);
    project["slots"][2] = named("Seven steps", 7);
    project["allocated_slots"] = 7;
    project["scale_set"] = true;
    (*chunk)["fields"]["harmel-project-v1"] = project.dump();
    {
        std::ofstream out(state_path(), std::ios::binary | std::ios::trunc);
        out << encode_chunk(*chunk);
    }

    {
        Standalone app(root, log);
        const std::uintptr_t window = wait_for_window(app, log);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(wait_for_editor(window));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const std::string id = std::to_string(window);
        // The Scale set tab, then Shift and the clear icon of the second row (slot 2, "Five steps").
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + id + " " + SET_TAB + " click 1"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        capture(window, "standalone_set_view");
        ASSERT_TRUE(gui_test::xdotool("mousemove --sync --window " + id + " " + SECOND_ROW_CLEAR +
                                      " keydown shift click 1 keyup shift"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        capture(window, "standalone_slot_removed");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(app.pid(), SIGKILL);
        EXPECT_FALSE(app.wait_exit(20).has_value()) << "killed, not exited";
    }
    const auto slots_of = [&] {
        auto saved = decode_chunk(read_file(state_path()));
        EXPECT_TRUE(saved.has_value());
        if (!saved) return json();
        return json::parse(saved->at("fields").at("harmel-project-v1").get<std::string>()).at("slots");
    };
    json slots = slots_of();
    ASSERT_EQ(slots.size(), 32u);
    EXPECT_EQ(slots[0].at("display_name"), "12 EDO");
    EXPECT_EQ(slots[1].at("display_name"), "Seven steps");
    EXPECT_TRUE(slots[2].is_null());

    // Restarted, the Set is the one without the slot, and it stays so through the next save.
    {
        Standalone app(root, log);
        const std::uintptr_t window = wait_for_window(app, log);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(wait_for_editor(window));
        send_delete_window(window);
        ASSERT_EQ(app.wait_exit(20), 0) << read_file(log);
    }
    EXPECT_EQ(read_file(log).find("harmel-standalone:"), std::string::npos) << read_file(log);
    slots = slots_of();
    EXPECT_EQ(slots[1].at("display_name"), "Seven steps");
    EXPECT_TRUE(slots[2].is_null());
}

TEST_F(StandaloneTest, UnreadableStateFileStartsFromTheDefaultProject) {
    fs::create_directories(state_path().parent_path());
    {
        std::ofstream out(state_path(), std::ios::binary);
        out << "not a state chunk";
    }
    const fs::path log = root / "standalone.log";
    Standalone app(root, log);
    const std::uintptr_t window = wait_for_window(app, log);
    ASSERT_NE(window, 0u);
    send_delete_window(window);
    ASSERT_EQ(app.wait_exit(20), 0) << read_file(log);
    EXPECT_NE(read_file(log).find("starting from the default project (the refused state is kept in " +
                                  state_path().string() + ".unreadable)"),
              std::string::npos)
        << read_file(log);
    // The refused file is kept aside instead of being saved over.
    EXPECT_EQ(read_file(state_path().string() + ".unreadable"), "not a state chunk");
    auto chunk = decode_chunk(read_file(state_path()));
    ASSERT_TRUE(chunk.has_value());
    const json project = json::parse(chunk->at("fields").at("harmel-project-v1").get<std::string>());
    EXPECT_EQ(project.at("slots")[0].at("display_name"), "12 EDO");
}

// Ctrl+C in a terminal or a session's SIGTERM end the program as closing the window does: state saved.
TEST_F(StandaloneTest, InterruptAndTerminateSaveTheState) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        std::error_code ec;
        fs::remove(state_path(), ec);
        const fs::path log = root / "standalone.log";
        Standalone app(root, log);
        ASSERT_NE(wait_for_window(app, log), 0u);
        ::kill(app.pid(), signal_number);
        ASSERT_EQ(app.wait_exit(20), 0) << read_file(log);
        auto chunk = decode_chunk(read_file(state_path()));
        ASSERT_TRUE(chunk.has_value());
        EXPECT_TRUE(chunk->at("fields").at("harmel-project-v1").is_string());
    }
}

// Killing the window's X client (xdotool windowkill) ends the program through a lost connection.
TEST_F(StandaloneTest, LostDisplayConnectionStillSavesTheSet) {
    const fs::path log = root / "standalone.log";
    Standalone app(root, log);
    const std::uintptr_t window = wait_for_window(app, log);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for_editor(window));
    ASSERT_TRUE(gui_test::xdotool("windowkill " + std::to_string(window)));
    ASSERT_EQ(app.wait_exit(20), 1) << read_file(log);
    EXPECT_NE(read_file(log).find("harmel-standalone: lost the connection to the X display; saving the state"),
              std::string::npos)
        << read_file(log);
    auto chunk = decode_chunk(read_file(state_path()));
    ASSERT_TRUE(chunk.has_value());
    EXPECT_TRUE(chunk->at("fields").at("harmel-project-v1").is_string());
}

// Without a JACK server, or without JACK at all, the window starts and ends as before; a port asked for
// on the command line is reported as unavailable.
TEST_F(StandaloneTest, StartsWithoutJack) {
    const struct {
        std::string env;
        std::string said;
    } cases[] = {
        {"JACK_DEFAULT_SERVER=harmel-none-" + std::to_string(::getpid()),
         "harmel-standalone: MIDI tuning out unavailable: no JACK server is running\n"},
        {"HARMEL_JACK_LIBRARY=/nonexistent/libjack.so.0",
         "harmel-standalone: MIDI tuning out unavailable: JACK is not installed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        const fs::path log = root / "standalone.log";
        Standalone app(root, log, {"--midi-connect", "synth:midi_in"}, {c.env});
        const std::uintptr_t window = wait_for_window(app, log);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(wait_for_editor(window));
        send_delete_window(window);
        ASSERT_EQ(app.wait_exit(20), 0) << read_file(log);
        EXPECT_EQ(read_file(log), c.said);
    }
}

// With a JACK server (jackd on the dummy backend, a private server name) the port exists from the
// start and --midi-connect connects it; closing the window closes the client.
TEST_F(StandaloneTest, JackPortConnectsAtStart) {
    if (jack_test::find_jackd().empty()) GTEST_SKIP() << jack_test::NO_JACKD;
    auto jack = clap_standalone::JackApi::load(clap_standalone::JACK_LIBRARY);
    ASSERT_TRUE(jack.has_value()) << jack.error();
    jack_test::Server server("harmel-standalone-" + std::to_string(::getpid()));
    ASSERT_TRUE(server.start(**jack)) << "jackd -d dummy did not start";
    auto receiver = std::make_unique<jack_test::Receiver>(**jack);
    ASSERT_TRUE(receiver->ok());

    const fs::path log = root / "standalone.log";
    Standalone app(root, log, {"--midi-connect", jack_test::Receiver::PORT, "--midi-connect", "nobody:midi_in"},
                   {"JACK_DEFAULT_SERVER=" + server.name()});
    const std::uintptr_t window = wait_for_window(app, log);
    ASSERT_NE(window, 0u);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (receiver->sources().empty() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(receiver->sources(), std::vector<std::string>{"Harmel:tuning out"});
    send_delete_window(window);
    ASSERT_EQ(app.wait_exit(20), 0) << read_file(log);
    EXPECT_EQ(read_file(log),
              "harmel-standalone: Cannot connect Harmel:tuning out to nobody:midi_in: no MIDI input port of that name\n");
    EXPECT_TRUE(receiver->sources().empty());
}

} // namespace
