// harmel-cli inspect, run as a user runs it, on the built Harmel.so: what CLAP and VST3 hosts see.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Holds the exit code, or -1 when the command did not exit normally, and everything the command
// wrote to standard output.
struct CliRun {
    int status = -1;
    std::string out;
};

// The command with a private HOME and the MTS-ESP double, so creating instances touches nothing of the user's.
CliRun inspect(const std::string& file) {
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable array. The
    // resulting directory becomes HOME, with the XDG config and data directories below it.
    char pattern[] = "/tmp/harmel-inspect-XXXXXX";
    const std::string home = mkdtemp(pattern);
    // The file name is single-quoted for the shell, and timeout 30 ends a hung command so the test
    // does not wait forever.
    const std::string line = "env HOME=" + home + " XDG_CONFIG_HOME=" + home + "/config XDG_DATA_HOME=" + home +
                             "/data HARMEL_MTS_LIBRARY=" + MTS_DOUBLE_PATH + " timeout 30 " + HARMEL_CLI_PATH +
                             " inspect '" + file + "'";
    CliRun run;
    FILE* pipe = popen(line.c_str(), "r");
    std::array<char, 4096> buffer;
    std::size_t got = 0;
    while (pipe && (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
    const int status = pipe ? pclose(pipe) : -1;
    // A popen failure or a signal-killed command gives -1 here, which fails the status checks.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::error_code ignored;
    // Errors are ignored so that cleanup alone never fails a test.
    std::filesystem::remove_all(home, ignored);
    return run;
}

// Expected values for one parameter as both formats report it. min, max and default are in plain
// units, and steps is the VST3 step count.
struct ParamCase {
    const char* name;
    double min, max, def;
    const char* default_text;
    const char* units;
    int steps;
};
// Order matters: entry i is compared with the i-th parameter of each format.
const ParamCase params[] = {
    {"Set position", 0, 31, 0, "1: 12 EDO", "", 31},
    {"Morph Time", 0, 10000, 0, "0.0 ms", " ms", 0},
    {"Reference Frequency", 400, 480, 440, "440.000 Hz", " Hz", 0},
    {"Transpose", -24, 24, 0, "+0 st", " st", 48},
    {"MTS Master Enabled", 0, 1, 1, "Enabled", "", 1},
};

} // namespace

TEST(Inspect, ShowsWhatClapAndVst3HostsSee) {
    const CliRun run = inspect(HARMEL_PLUGIN_PATH);
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_EQ(run.out.back(), '\n');
    // The only newline allowed is the final one, so the whole JSON must sit on one line.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "compact JSON on one line";
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc["ok"], true);
    EXPECT_EQ(doc["file"], HARMEL_PLUGIN_PATH);

    const auto& clap = doc["clap"];
    EXPECT_EQ(clap["version"], "1.2.2");
    ASSERT_EQ(clap["plugins"].size(), 1u);
    const auto& plugin = clap["plugins"][0];
    EXPECT_EQ(plugin["id"], "audio.velto.harmel");
    EXPECT_EQ(plugin["name"], "Velto Harmel");
    EXPECT_EQ(plugin["vendor"], "Velto Audio");
    EXPECT_EQ(plugin["version"], "0.5.0-beta.3");
    EXPECT_EQ(plugin["url"], "https://velto.audio/harmel");
    EXPECT_EQ(plugin["description"], "Microtonal library, project Set and MTS-ESP tuning source");
    EXPECT_EQ(plugin["features"], nlohmann::json({"audio-effect", "utility", "stereo"}));
    // Inputs and outputs must each have one stereo main audio port and one note port with the same
    // dialects.
    for (const char* side : {"inputs", "outputs"}) {
        ASSERT_EQ(plugin["audio_ports"][side].size(), 1u) << side;
        EXPECT_EQ(plugin["audio_ports"][side][0]["channels"], 2);
        EXPECT_EQ(plugin["audio_ports"][side][0]["port_type"], "stereo");
        EXPECT_EQ(plugin["audio_ports"][side][0]["main"], true);
        ASSERT_EQ(plugin["note_ports"][side].size(), 1u) << side;
        EXPECT_EQ(plugin["note_ports"][side][0]["dialects"], nlohmann::json({"clap", "midi"}));
        EXPECT_EQ(plugin["note_ports"][side][0]["preferred"], "clap");
    }
    EXPECT_EQ(plugin["note_ports"]["inputs"][0]["name"], "Note Input");
    EXPECT_EQ(plugin["note_ports"]["outputs"][0]["name"], "Note Output");
    EXPECT_EQ(plugin["latency"], 0);

    const auto& vst3 = doc["vst3"];
    EXPECT_EQ(vst3["factory"], nlohmann::json({{"vendor", "Velto Audio"}, {"url", "https://velto.audio/harmel"}, {"email", ""}, {"flags", 16}}));
    ASSERT_EQ(vst3["classes"].size(), 1u);
    const auto& cls = vst3["classes"][0];
    EXPECT_EQ(cls["cid"], "8E3A51C72D944B6FA105E97C33B862D4");
    EXPECT_EQ(cls["name"], "Velto Harmel");
    EXPECT_EQ(cls["category"], "Audio Module Class");
    EXPECT_EQ(cls["cardinality"], 2147483647);
    EXPECT_EQ(cls["class_flags"], 2);
    EXPECT_EQ(cls["sub_categories"], "Fx|Tools");
    EXPECT_EQ(cls["sdk_version"], "VST 3.6.14");
    EXPECT_EQ(cls["single_component"], true);
    EXPECT_EQ(cls["latency"], 0);
    // Each of the four bus lists holds a single main bus. Channel counts are checked only for the
    // two audio buses.
    for (const char* bus : {"audio_inputs", "audio_outputs", "event_inputs", "event_outputs"}) {
        ASSERT_EQ(cls["buses"][bus].size(), 1u) << bus;
        EXPECT_EQ(cls["buses"][bus][0]["type"], "main");
    }
    EXPECT_EQ(cls["buses"]["audio_inputs"][0]["channels"], 2);
    EXPECT_EQ(cls["buses"]["audio_outputs"][0]["channels"], 2);

    // The same five parameters, in order, with their default texts, on both sides.
    ASSERT_EQ(plugin["params"].size(), std::size(params));
    ASSERT_EQ(cls["params"].size(), std::size(params));
    for (std::size_t i = 0; i < std::size(params); ++i) {
        const ParamCase& c = params[i];
        const auto& p = plugin["params"][i];
        EXPECT_EQ(p["name"], c.name);
        EXPECT_EQ(p["min"], c.min) << c.name;
        EXPECT_EQ(p["max"], c.max) << c.name;
        EXPECT_EQ(p["default"], c.def) << c.name;
        EXPECT_EQ(p["default_text"], c.default_text);
        EXPECT_EQ(p["automatable"], true) << c.name;
        const auto& v = cls["params"][i];
        // The same position must carry the same parameter ID in both formats.
        EXPECT_EQ(v["id"], p["id"]) << c.name;
        EXPECT_EQ(v["title"], c.name);
        EXPECT_EQ(v["units"], c.units);
        EXPECT_EQ(v["step_count"], c.steps) << c.name;
        // The normalised default comes from the plain range: Reference Frequency gives
        // (440-400)/(480-400) = 0.5, and Transpose gives 24/48 = 0.5.
        EXPECT_DOUBLE_EQ(v["default_normalized"].get<double>(), (c.def - c.min) / (c.max - c.min)) << c.name;
        EXPECT_EQ(v["default_text"], c.default_text);
        EXPECT_EQ(v["can_automate"], true) << c.name;
    }
}

TEST(Inspect, FilesThatCannotBeLoadedFailWithAnError) {
    struct Case {
        std::string file;
        std::string error_start;
    };
    // A missing path, a text file and an executable fail to load at all. A real shared library
    // loads but is reported as not a plug-in.
    const Case cases[] = {
        {"/nonexistent/Harmel.so", "cannot load /nonexistent/Harmel.so: "},
        {"/etc/hostname", "cannot load /etc/hostname: "},
        {HARMEL_CLI_PATH, "cannot load " + std::string(HARMEL_CLI_PATH) + ": "},
        {"/lib/x86_64-linux-gnu/libm.so.6", "not a CLAP or VST3 plug-in: /lib/x86_64-linux-gnu/libm.so.6"},
    };
    for (const Case& c : cases) {
        const CliRun run = inspect(c.file);
        // Failure still exits with status 1 and prints JSON with ok set to false.
        EXPECT_EQ(run.status, 1) << c.file;
        const auto doc = nlohmann::json::parse(run.out);
        EXPECT_EQ(doc["ok"], false);
        // rfind from position 0 tests for a prefix, so only the start of the message is fixed and
        // the text after the colon is not checked.
        EXPECT_EQ(doc["error"].get<std::string>().rfind(c.error_start, 0), 0u) << doc["error"];
    }
}
