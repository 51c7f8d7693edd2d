#pragma once
// Command registry of harmel-cli: every sub-command lives in its own file and registers itself
// with a static HARMEL_CLI_COMMAND, so commands are added without touching main.cpp.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harmel_cli {

// Runs one command with the words after its name; returns the process exit status.
using CommandFn = int (*)(std::span<const std::string> args);

struct Command {
    std::string_view name;    // first word on the command line, e.g. "prepare"
    std::string_view usage;   // e.g. "prepare SCL_FILE [KBM_FILE]"
    std::string_view summary; // one or more lines for --help
    CommandFn run;
};

std::vector<Command>& registry();

struct Registration {
    explicit Registration(Command command) { registry().push_back(command); }
};

} // namespace harmel_cli

#define HARMEL_CLI_CONCAT_INNER(a, b) a##b
#define HARMEL_CLI_CONCAT(a, b) HARMEL_CLI_CONCAT_INNER(a, b)
#define HARMEL_CLI_COMMAND(...)                                                                              \
    static const ::harmel_cli::Registration HARMEL_CLI_CONCAT(harmel_cli_registration_, __LINE__){         \
        ::harmel_cli::Command{__VA_ARGS__}}
