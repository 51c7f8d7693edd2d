// harmel-cli prepare SCL_FILE [KBM_FILE]: prepares a tuning exactly as the plug-in does and prints it.

#include "cli_io.hpp"
#include "command.hpp"
#include "prepared_json.hpp"

#include <cstdio>

namespace {

int print(const nlohmann::ordered_json& value, int status) {
    std::printf("%s\n", harmel_cli::dump_compact(value).c_str());
    return status;
}

int run_prepare(std::span<const std::string> args) {
    if (args.empty() || args.size() > 2) {
        return print(harmel_cli::error_json("usage: harmel-cli prepare SCL_FILE [KBM_FILE]"), 2);
    }
    const auto scl = harmel_cli::read_tuning_file(args[0]);
    if (!scl) return print(harmel_cli::error_json(scl.error()), 1);
    std::optional<std::string> kbm;
    if (args.size() == 2) {
        auto bytes = harmel_cli::read_tuning_file(args[1]);
        if (!bytes) return print(harmel_cli::error_json(bytes.error()), 1);
        kbm = std::move(*bytes);
    }
    const auto prepared =
        velto_tuning::prepare(*scl, kbm ? std::optional<std::string_view>(*kbm) : std::nullopt);
    if (!prepared) return print(harmel_cli::error_json(prepared.error()), 1);
    return print(harmel_cli::prepared_json(*prepared), 0);
}

} // namespace

HARMEL_CLI_COMMAND(
    "prepare", "prepare SCL_FILE [KBM_FILE]",
    "Reads a Scala scale (.scl) and an optional keyboard mapping (.kbm), each at most 1 MiB of\n"
    "UTF-8 text, and prepares the tuning as the plug-in does. Prints one JSON object:\n"
    "{\"ok\":true,\"frequencies\":[128 Hz values, reference note at 440],\"degrees\":[cents],\n"
    "\"period_ratio\":x,\"degree_count\":n,\"reference_note\":r,\"root_note\":z,\n"
    "\"reference_frequency\":f} with exit status 0, or {\"ok\":false,\"error\":\"...\"} with 1.",
    run_prepare);
