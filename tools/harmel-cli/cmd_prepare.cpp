// harmel-cli prepare [--table] SCL_FILE [KBM_FILE]: prepares a tuning exactly as the plug-in does and prints
// it as JSON, or as a table for people.

#include "cli_io.hpp"
#include "command.hpp"
#include "prepared_json.hpp"
#include "prepared_table.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Prints a compact JSON line and returns the status, the same as the library command's helper.
int print(const nlohmann::ordered_json& value, int status) {
    std::printf("%s\n", harmel_cli::dump_compact(value).c_str());
    return status;
}

constexpr const char* USAGE = "usage: harmel-cli prepare [--table] SCL_FILE [KBM_FILE]";

// The table is for people: errors go to standard error as plain text.
int table_error(const std::string& message, int status) {
    std::fprintf(stderr, "harmel-cli prepare: %s\n", message.c_str());
    return status;
}

// Works on a copy of the arguments so the --table flag can be erased wherever it appears.
int run_prepare(std::span<const std::string> all_args) {
    std::vector<std::string> args(all_args.begin(), all_args.end());
    // Only the first --table is removed. A second copy stays in args, and the check below rejects
    // it as a usage error.
    const auto flag = std::ranges::find(args, "--table");
    const bool table = flag != args.end();
    if (table) args.erase(flag);
    // Error output depends on the mode: JSON mode writes an error object to standard output, table
    // mode writes plain text to standard error. The exit status is the same either way.
    const auto fail = [table](const std::string& message, int status) {
        return table ? table_error(message, status) : print(harmel_cli::error_json(message), status);
    };
    // After the flag is removed there must be one or two file paths: the scale, then an optional
    // mapping.
    if (args.empty() || args.size() > 2 || std::ranges::find(args, "--table") != args.end()) return fail(USAGE, 2);
    const auto scl = harmel_cli::read_tuning_file(args[0]);
    if (!scl) return fail(scl.error(), 1);
    std::optional<std::string> kbm;
    if (args.size() == 2) {
        auto bytes = harmel_cli::read_tuning_file(args[1]);
        if (!bytes) return fail(bytes.error(), 1);
        kbm = std::move(*bytes);
    }
    // kbm_view borrows the string held in kbm, which lives until the function returns, so prepare
    // and note_degrees both read the same mapping bytes.
    const auto kbm_view = kbm ? std::optional<std::string_view>(*kbm) : std::nullopt;
    const auto prepared = velto_tuning::prepare(*scl, kbm_view);
    if (!prepared) return fail(prepared.error(), 1);
    if (!table) return print(harmel_cli::prepared_json(*prepared), 0);
    // Scale degrees are computed only for the table, and only after prepare has succeeded on the
    // same scale and mapping.
    const auto degrees = harmel_cli::note_degrees(*scl, kbm_view);
    if (!degrees) return fail(degrees.error(), 1);
    std::fputs(harmel_cli::prepared_table(*prepared, *degrees).c_str(), stdout);
    return 0;
}

} // namespace

HARMEL_CLI_COMMAND(
    "prepare", "prepare [--table] SCL_FILE [KBM_FILE]",
    "Reads a Scala scale (.scl) and an optional keyboard mapping (.kbm), each at most 1 MiB of\n"
    "UTF-8 text, and prepares the tuning as the plug-in does. Prints one JSON object:\n"
    "{\"ok\":true,\"frequencies\":[128 Hz values, reference note at 440],\"degrees\":[cents],\n"
    "\"period_ratio\":x,\"degree_count\":n,\"reference_note\":r,\"root_note\":z,\n"
    "\"reference_frequency\":f} with exit status 0, or {\"ok\":false,\"error\":\"...\"} with 1.\n"
    "--table prints the 128 notes as a table instead: MIDI note and name, frequency in Hz, cents from\n"
    "12-EDO with the same reference note at 440 Hz, and the scale degree (0 = root); errors go to stderr.",
    run_prepare);
