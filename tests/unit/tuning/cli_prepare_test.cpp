#include "cli_io.hpp"
#include "prepared_json.hpp"
#include "test_texts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

using harmel_cli::read_tuning_file;

namespace {

std::string write_temp(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + "/harmel-tuning-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST(CliIo, ReadTuningFile) {
    const std::string ok = write_temp("ok.scl", tuning_test::TWELVE_EDO);
    EXPECT_EQ(read_tuning_file(ok).value(), tuning_test::TWELVE_EDO);

    EXPECT_TRUE(read_tuning_file(write_temp("max.scl", std::string(1048576, '!'))).has_value());
    struct Case {
        std::string path;
        std::string message;
    };
    const std::string bad_utf8 = write_temp("latin1.scl", "! caf\xE9\n");
    const Case cases[] = {
        {write_temp("big.scl", std::string(1048577, '!')), "Tuning file exceeds 1 MiB"},
        {testing::TempDir() + "/harmel-tuning-missing.scl", "No such file or directory (os error 2)"},
        {testing::TempDir(), "Is a directory (os error 21)"},
        {bad_utf8, "File '" + bad_utf8 + "' is not valid UTF-8 text (invalid byte at offset 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = read_tuning_file(c.path);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.message);
    }
}

TEST(PreparedJson, KeysInOrderAndNumbersRoundTrip) {
    const auto prepared = velto_tuning::prepare(tuning_test::TWELVE_EDO, std::nullopt);
    ASSERT_TRUE(prepared.has_value());
    const std::string text = harmel_cli::dump_compact(harmel_cli::prepared_json(*prepared));
    EXPECT_EQ(text.rfind("{\"ok\":true,\"frequencies\":[", 0), 0u) << text;
    const std::string tail =
        "],\"period_ratio\":2.0,\"degree_count\":12,\"reference_note\":69,\"root_note\":60,"
        "\"reference_frequency\":440.0}";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find("\"degrees\":[100.0,200.0,"), std::string::npos);
    EXPECT_EQ(text.find(' '), std::string::npos);

    const auto back = nlohmann::json::parse(text);
    ASSERT_EQ(back["frequencies"].size(), 128u);
    for (std::size_t m = 0; m < 128; ++m)
        EXPECT_EQ(back["frequencies"][m].get<double>(), prepared->frequencies[m]);
}

TEST(PreparedJson, Errors) {
    EXPECT_EQ(harmel_cli::dump_compact(harmel_cli::error_json("Invalid SCL note count.")),
              "{\"ok\":false,\"error\":\"Invalid SCL note count.\"}");
    EXPECT_EQ(harmel_cli::dump_compact(harmel_cli::error_json("File 'caf\xE9' \"x\"")),
              "{\"ok\":false,\"error\":\"File 'caf\xEF\xBF\xBD' \\\"x\\\"\"}");
}

#ifdef HARMEL_CLI_PATH
namespace {

struct CliRun {
    int status;
    std::string out;
};

CliRun run_cli(const std::string& args) {
    const std::string command = std::string(HARMEL_CLI_PATH) + " prepare " + args + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace

TEST(CliPrepare, ExampleScaleAndErrors) {
    const CliRun ok = run_cli(std::string(HARMEL_CLI_EXAMPLES) + "/meantone-quarter-comma.scl");
    EXPECT_EQ(ok.status, 0);
    const auto json = nlohmann::json::parse(ok.out);
    EXPECT_EQ(json["ok"], true);
    EXPECT_EQ(json["frequencies"].size(), 128u);
    EXPECT_EQ(json["degree_count"], 12);
    EXPECT_EQ(ok.out.back(), '\n');

    const std::string kbm = write_temp("bad.kbm", "12\n0\n127\n60\n69 70\n440\n12\n");
    struct Case {
        std::string args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {std::string(HARMEL_CLI_EXAMPLES) + "/meantone-quarter-comma.scl " + kbm, 1,
         "{\"ok\":false,\"error\":\"Invalid KBM reference note\"}\n"},
        {write_temp("count.scl", "Desc\n0\n"), 1, "{\"ok\":false,\"error\":\"Invalid SCL note count.\"}\n"},
        {testing::TempDir() + "/harmel-tuning-none.scl", 1,
         "{\"ok\":false,\"error\":\"No such file or directory (os error 2)\"}\n"},
        {"", 2, "{\"ok\":false,\"error\":\"usage: harmel-cli prepare SCL_FILE [KBM_FILE]\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
    }
}
#endif
