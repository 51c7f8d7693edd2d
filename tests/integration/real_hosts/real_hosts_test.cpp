// The built binary in real hosts, each run as a child process with a time limit, a private HOME and
// private XDG folders (so nothing touches the user's plug-in folders or caches), and the MTS-ESP double.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* ARDOUR_SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner";
constexpr const char* ARDOUR_LIBS = "/usr/lib/ardour7";
constexpr const char* ARDOUR_LUA = "/usr/bin/ardour7-lua";
constexpr const char* QTRACTOR_SCANNER = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";
constexpr const char* QTRACTOR = "/usr/bin/qtractor";

struct HostRun {
    int status = -1; // exit status, or -1 when the child did not exit normally
    std::string output;
};

bool executable(const char* path) { return access(path, X_OK) == 0; }

// A temporary home with the plug-in installed in both folder layouts, removed afterwards.
class HostSandbox {
public:
    HostSandbox() {
        char pattern[] = "/tmp/harmel-real-host-XXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(vst3_bundle() / "Contents" / "x86_64-linux");
        const fs::path module = vst3_bundle() / "Contents" / "x86_64-linux" / "Harmel.so";
        fs::copy_file(HARMEL_PLUGIN_PATH, module);
        // Ardour keeps its scan cache only while the cache file is not older than the module, comparing
        // whole seconds: give the module a time on a whole second, as installed files usually have.
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(module, std::chrono::floor<std::chrono::seconds>(now) - std::chrono::seconds(2));
        fs::create_directories(root_ / ".clap");
        fs::copy_file(HARMEL_PLUGIN_PATH, clap_file());
    }
    ~HostSandbox() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root() const { return root_; }
    fs::path vst3_bundle() const { return root_ / ".vst3" / "Harmel.vst3"; }
    fs::path clap_file() const { return root_ / ".clap" / "Harmel.clap"; }
    fs::path cache() const { return root_ / "cache"; }

    // Runs `command` through the shell with the sandbox's environment, killed after `seconds`;
    // standard output and error together, standard input from `input`.
    HostRun run(const std::string& command, int seconds, const std::string& input = "") const {
        const fs::path in_file = root_ / "stdin.txt";
        std::ofstream(in_file) << input;
        const std::string env = "env HOME=" + root_.string() + " XDG_CONFIG_HOME=" + (root_ / "config").string() +
                                " XDG_DATA_HOME=" + (root_ / "data").string() + " XDG_CACHE_HOME=" + cache().string() +
                                " HARMEL_MTS_LIBRARY=" + MTS_DOUBLE_PATH + " HARMEL_SESSION_DIR=" +
                                (root_ / "session").string();
        const std::string line = "cd " + root_.string() + " && " + env + " timeout -k 5 " + std::to_string(seconds) +
                                 " " + command + " < " + in_file.string() + " 2>&1";
        HostRun result;
        FILE* pipe = popen(line.c_str(), "r");
        if (!pipe) return result;
        std::array<char, 4096> buffer;
        std::size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), got);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

private:
    fs::path root_;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(RealHosts, QtractorScannerListsTheClapWithStereoAudioAndItsParameters) {
    if (!executable(QTRACTOR_SCANNER)) GTEST_SKIP() << "Qtractor's plug-in scanner is not installed: " << QTRACTOR_SCANNER;
    HostSandbox sandbox;
    const HostRun scan = sandbox.run(QTRACTOR_SCANNER, 30, "CLAP:" + sandbox.clap_file().string() + "\n");
    ASSERT_EQ(scan.status, 0) << scan.output;
    // type|name|audio in:out|MIDI in:out|parameters in:out|flags|file|index|id
    const std::string expected = "CLAP|Velto Harmel|2:2|1:1|5:0|";
    const auto at = scan.output.find(expected);
    ASSERT_NE(at, std::string::npos) << scan.output;
    const std::string line = scan.output.substr(at, scan.output.find('\n', at) - at);
    EXPECT_NE(line.find("|" + sandbox.clap_file().string() + "|0|"), std::string::npos) << line;
}

TEST(RealHosts, ArdourScansTheVst3AndKeepsItWithItsStateAcrossASessionReload) {
    if (!executable(ARDOUR_SCANNER) || !executable(ARDOUR_LUA))
        GTEST_SKIP() << "Ardour 7 is not installed: " << ARDOUR_SCANNER << ", " << ARDOUR_LUA;
    HostSandbox sandbox;

    const HostRun scan = sandbox.run(std::string("env LD_LIBRARY_PATH=") + ARDOUR_LIBS + " " + ARDOUR_SCANNER + " -f " +
                                     sandbox.vst3_bundle().string(),
                                 30);
    ASSERT_EQ(scan.status, 0) << scan.output;
    std::string cache;
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.cache()))
        if (entry.path().extension() == ".v3i") cache = read_file(entry.path());
    ASSERT_FALSE(cache.empty()) << "no VST3 cache file written\n" << scan.output;
    for (const char* attribute : {"uid=\"8E3A51C72D944B6FA105E97C33B862D4\"", "name=\"Velto Harmel\"",
                                  "vendor=\"Velto Audio\"", "category=\"Fx|Tools\"", "version=\"0.5.0-beta.3\"",
                                  "n_inputs=\"2\"", "n_outputs=\"2\"", "n_midi_inputs=\"1\"", "n_midi_outputs=\"1\""})
        EXPECT_NE(cache.find(attribute), std::string::npos) << attribute << "\n" << cache;

    const std::string scripts = HARMEL_REAL_HOST_SCRIPTS;
    const HostRun create = sandbox.run(std::string(ARDOUR_LUA) + " " + scripts + "/ardour_create.lua", 90);
    ASSERT_NE(create.output.find("HARMEL-CREATED Velto Harmel"), std::string::npos) << create.output;
    EXPECT_TRUE(fs::exists(sandbox.root() / "session" / "harmel.ardour"));

    const HostRun reload = sandbox.run(std::string(ARDOUR_LUA) + " " + scripts + "/ardour_reload.lua", 90);
    // Transpose +5 came back with the plug-in's state.
    EXPECT_NE(reload.output.find("HARMEL-RELOADED Velto Harmel 5.000000"), std::string::npos) << reload.output;
}

TEST(RealHosts, QtractorIdleAudioTrackAppliesATransposeTypedInTheEditorAtOnce) {
    const char* shared_env = std::getenv("HARMEL_SHARED_DIR");
    const fs::path shared = shared_env ? shared_env : HARMEL_SHARED_DIR;
    const fs::path harness = shared / "hosts" / "qtractor";
    const fs::path libmts = shared / "mts-esp" / "libMTS.so";
    if (!fs::exists(harness / "run.sh") || !fs::exists(libmts))
        GTEST_SKIP() << "the Qtractor harness or the MTS-ESP library is not at " << shared;
    if (!executable(QTRACTOR)) GTEST_SKIP() << "Qtractor is not installed: " << QTRACTOR;
    HostSandbox sandbox;
    const std::string script = std::string(HARMEL_REAL_HOST_SCRIPTS) + "/qtractor_idle_edit.sh";
    const HostRun run = sandbox.run(script + " " + harness.string() + " " + libmts.string() + " " +
                                        HARMEL_PLUGIN_PATH + " " + (sandbox.root() / "qtractor").string(),
                                    120);
    if (run.status == 77) GTEST_SKIP() << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("before note69=440.000"), std::string::npos) << run.output;
    // 440 Hz seven semitones up, published without the host running a block or a flush.
    EXPECT_NE(run.output.find("after note69=659.255"), std::string::npos) << run.output;
}
