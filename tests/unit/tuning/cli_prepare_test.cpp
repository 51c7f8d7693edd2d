/*
 * Checks the command-line tool's tuning code from file reading to printed output. It covers
 * read_tuning_file's size, existence, directory and UTF-8 checks with their exact messages, and
 * the compact JSON that prepared_json and error_json produce. It also covers the human-readable
 * table built from prepare plus note_degrees, which table_for builds and table_rows parses back by
 * MIDI note. When HARMEL_CLI_PATH is defined, the tool's 'prepare' command is also run through
 * popen and its exit status and standard output are compared. Every temporary file goes under the
 * test temp directory with a 'harmel-tuning-' prefix, so cases that expect a missing file use
 * names no test writes.
 */
#include "cli_io.hpp"
#include "prepared_json.hpp"
#include "prepared_table.hpp"
#include "test_texts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <fstream>
#include <sys/wait.h>

using harmel_cli::read_tuning_file;

namespace {

// Writes in binary mode so line ends and high bytes reach the reader unchanged; the ofstream is a
// temporary, so the file is flushed and closed before the path is returned.
std::string write_temp(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + "/harmel-tuning-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST(CliIo, ReadTuningFile) {
    const std::string ok = write_temp("ok.scl", tuning_test::TWELVE_EDO);
    EXPECT_EQ(read_tuning_file(ok).value(), tuning_test::TWELVE_EDO);

    // Exactly 1048576 bytes is accepted, and the case below with one byte more is refused, so the
    // size limit is inclusive.
    EXPECT_TRUE(read_tuning_file(write_temp("max.scl", std::string(1048576, '!'))).has_value());
    struct Case {
        std::string path;
        std::string message;
    };
    // The bad byte follows the five bytes of '! caf', which is why the expected message reports
    // offset 5.
    const std::string bad_utf8 = write_temp("latin1.scl", "! caf\xE9\n");
    // The missing-file and directory cases expect the system's error text with its error number in
    // parentheses, and the directory case passes the temp directory itself as the path.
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
    // rfind from position 0 tests for a prefix: the output must open with ok and then frequencies,
    // while the tail below fixes the order of every later key.
    EXPECT_EQ(text.rfind("{\"ok\":true,\"frequencies\":[", 0), 0u) << text;
    const std::string tail =
        "],\"period_ratio\":2.0,\"degree_count\":12,\"reference_note\":69,\"root_note\":60,"
        "\"reference_frequency\":440.0}";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find("\"degrees\":[100.0,200.0,"), std::string::npos);
    // No space anywhere in the text shows the dump adds no padding after separators.
    EXPECT_EQ(text.find(' '), std::string::npos);

    // Comparing the parsed values with EXPECT_EQ rather than EXPECT_NEAR shows each of the 128
    // frequencies is written with enough digits to round-trip exactly.
    const auto back = nlohmann::json::parse(text);
    ASSERT_EQ(back["frequencies"].size(), 128u);
    for (std::size_t m = 0; m < 128; ++m)
        EXPECT_EQ(back["frequencies"][m].get<double>(), prepared->frequencies[m]);
}

TEST(PreparedJson, Errors) {
    EXPECT_EQ(harmel_cli::dump_compact(harmel_cli::error_json("Invalid SCL note count.")),
              "{\"ok\":false,\"error\":\"Invalid SCL note count.\"}");
    // The invalid byte in the message is replaced by the three-byte sequence in the expected text,
    // and the double quotes are escaped, so the output parses as JSON.
    EXPECT_EQ(harmel_cli::dump_compact(harmel_cli::error_json("File 'caf\xE9' \"x\"")),
              "{\"ok\":false,\"error\":\"File 'caf\xEF\xBF\xBD' \\\"x\\\"\"}");
}

namespace {

// One table line after its MIDI note; cents stays text so its sign and two decimals are compared
// exactly, and mark holds any trailing word such as root or reference.
struct Row {
    std::string name;
    double hz;
    std::string cents;
    int degree;
    std::string mark;
};

// The table's rows by MIDI note, read back from its text.
std::map<int, Row> table_rows(const std::string& table) {
    std::map<int, Row> rows;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int note = -1;
        Row row;
        // Header lines and any line that doesn't start with five readable fields are skipped, so
        // only note rows reach the map; a repeated note number would overwrite the earlier row.
        if (!(fields >> note >> row.name >> row.hz >> row.cents >> row.degree)) continue;
        std::getline(fields, row.mark);
        // The rest of the line is the mark; stripping leading spaces makes a row with no mark
        // compare equal to an empty string, and an all-space rest is cleared entirely.
        if (!row.mark.empty()) row.mark.erase(0, row.mark.find_first_not_of(' '));
        rows[note] = row;
    }
    return rows;
}

std::string table_for(const std::string& scl, std::optional<std::string> kbm = std::nullopt) {
    // Turns the optional string into an optional view of it; the view stays valid because kbm is a
    // parameter that lives until the function returns.
    const auto view = kbm ? std::optional<std::string_view>(*kbm) : std::nullopt;
    const auto prepared = velto_tuning::prepare(scl, view);
    EXPECT_TRUE(prepared.has_value());
    const auto degrees = harmel_cli::note_degrees(scl, view);
    EXPECT_TRUE(degrees.has_value());
    // A failed prepare or degree lookup has already recorded a test failure; returning an empty
    // table makes table_rows give no rows, so the callers' size checks fail too.
    if (!prepared || !degrees) return {};
    return harmel_cli::prepared_table(*prepared, *degrees);
}

} // namespace

TEST(PreparedTable, TwelveEdoIsZeroCentsEverywhere) {
    const auto rows = table_rows(table_for(tuning_test::TWELVE_EDO));
    ASSERT_EQ(rows.size(), 128u);
    for (const auto& [note, row] : rows) {
        EXPECT_EQ(row.cents, "+0.00") << note;
        // Degrees count from the root on key 60; the double modulo keeps keys below 60 in 0 to 11,
        // e.g. key 59 gives (-1 % 12 + 12) % 12 = 11.
        EXPECT_EQ(row.degree, ((note - 60) % 12 + 12) % 12) << note;
        // The tolerance allows for rounding of the frequency as printed in the table.
        EXPECT_NEAR(row.hz, 440.0 * std::exp2((note - 69) / 12.0), 5e-5) << note;
    }
    EXPECT_EQ(rows.at(60).mark, "root");
    EXPECT_EQ(rows.at(69).mark, "reference");
    EXPECT_EQ(rows.at(70).mark, "");
}

TEST(PreparedTable, NineteenEdoRowsAgainstTwelveEdo) {
    const auto rows = table_rows(table_for(tuning_test::equal_temperament(19)));
    ASSERT_EQ(rows.size(), 128u);
    struct Case {
        int note;
        const char* name;
        double hz;
        const char* cents;
        int degree;
    };
    // One 19-EDO step of about 63.16 cents; with A4 on key 69 at degree 9, key 70 sits 100 - 63.16
    // = 36.84 cents below 12-EDO, and key 60, nine steps down (568.42 cents), sits 331.58 above.
    const double step = std::exp2(1.0 / 19.0);
    const Case cases[] = {
        {69, "A4", 440.0, "+0.00", 9},
        {70, "A#4", 440.0 * step, "-36.84", 10},
        {60, "C4", 440.0 * std::pow(step, -9), "+331.58", 0},
        {79, "G5", 440.0 * std::pow(step, 10), "-368.42", 0},
        {0, "C-1", 440.0 * std::pow(step, -69), "+2542.11", 16},
        {127, "G9", 440.0 * std::pow(step, 58), "-2136.84", 10},
    };
    for (const Case& c : cases) {
        const Row& row = rows.at(c.note);
        EXPECT_EQ(row.name, c.name);
        // The tolerance scales with frequency above 1000 Hz, so the high keys are held to a
        // relative rather than absolute error.
        EXPECT_NEAR(row.hz, c.hz, 5e-5 * std::max(1.0, c.hz / 1000.0)) << c.note;
        EXPECT_EQ(row.cents, c.cents) << c.note;
        EXPECT_EQ(row.degree, c.degree) << c.note;
    }
}

TEST(PreparedTable, DegreesFollowTheKeyboardMapping) {
    // Six keys per octave on the even degrees of 12-EDO: the keyboard plays a whole-tone scale.
    const std::string kbm = tuning_test::mapping_text(6, 0, 127, 60, 69, "440", 12, "0\n2\n4\n6\n8\n10\n");
    const auto rows = table_rows(table_for(tuning_test::TWELVE_EDO, kbm));
    ASSERT_EQ(rows.size(), 128u);
    const std::pair<int, int> cases[] = {{60, 0}, {61, 2}, {62, 4}, {65, 10}, {66, 0}, {59, 10}};
    for (const auto& [note, degree] : cases) EXPECT_EQ(rows.at(note).degree, degree) << note;
    EXPECT_EQ(rows.at(69).cents, "+0.00");
    EXPECT_EQ(rows.at(70).cents, "+100.00"); // a whole tone where 12-EDO has a semitone
}

#ifdef HARMEL_CLI_PATH
namespace {

// The exit status, or -1 when the process did not exit normally, with everything the tool wrote to
// standard output.
struct CliRun {
    int status;
    std::string out;
};

CliRun run_cli(const std::string& args) {
    // Standard error is discarded by the shell, so out holds standard output alone.
    const std::string command = std::string(HARMEL_CLI_PATH) + " prepare " + args + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    // pclose returns the child's wait status, which WIFEXITED and WEXITSTATUS decode into the exit
    // code.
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
    // Successful JSON ends with a newline, as each expected error line below does.
    EXPECT_EQ(ok.out.back(), '\n');

    // The reference note line holds '69 70', which the tool reports as an invalid reference note.
    const std::string kbm = write_temp("bad.kbm", "12\n0\n127\n60\n69 70\n440\n12\n");
    struct Case {
        std::string args;
        int status;
        std::string out;
    };
    // Bad input files exit with 1 and a missing argument exits with 2, and in every case a single
    // JSON error line is still written to standard output.
    const Case cases[] = {
        {std::string(HARMEL_CLI_EXAMPLES) + "/meantone-quarter-comma.scl " + kbm, 1,
         "{\"ok\":false,\"error\":\"Invalid KBM reference note\"}\n"},
        {write_temp("count.scl", "Desc\n0\n"), 1, "{\"ok\":false,\"error\":\"Invalid SCL note count.\"}\n"},
        {testing::TempDir() + "/harmel-tuning-none.scl", 1,
         "{\"ok\":false,\"error\":\"No such file or directory (os error 2)\"}\n"},
        {"", 2, "{\"ok\":false,\"error\":\"usage: harmel-cli prepare [--table] SCL_FILE [KBM_FILE]\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
    }
}
#endif

#ifdef HARMEL_CLI_PATH
TEST(CliPrepare, TableForPeopleAndItsErrors) {
    const CliRun table = run_cli("--table " + std::string(HARMEL_CLI_EXAMPLES) + "/meantone-quarter-comma.scl");
    EXPECT_EQ(table.status, 0);
    const auto rows = table_rows(table.out);
    ASSERT_EQ(rows.size(), 128u);
    EXPECT_EQ(rows.at(69).cents, "+0.00");
    EXPECT_EQ(rows.at(69).mark, "reference");
    EXPECT_EQ(rows.at(64).cents, "-3.42"); // E: a meantone fourth (503.42 cents) below the reference A
    EXPECT_EQ(rows.at(64).degree, 4);
    // The header names the cents column, which table_rows skips because it does not start with a
    // note number.
    EXPECT_NE(table.out.find("Cents vs 12-EDO"), std::string::npos);

    // The flag may come last; errors are plain text on standard error, nothing on standard output.
    const CliRun after = run_cli(std::string(HARMEL_CLI_EXAMPLES) + "/meantone-quarter-comma.scl --table");
    EXPECT_EQ(after.out, table.out);
    const CliRun missing = run_cli("--table " + testing::TempDir() + "/harmel-tuning-none.scl");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    // --table with no file is a usage error with status 2.
    EXPECT_EQ(run_cli("--table").status, 2);
}
#endif
