// harmel-cli: inspect and prepare scales, projects and plug-in binaries from the command line.

#include "command.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace harmel_cli {

// A function-local static makes sure the vector exists when commands register from static
// initialisers in other files, whatever order those files are initialised in.
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

} // namespace harmel_cli

namespace {

void print_help(std::FILE* out) {
    // Sorting a copy keeps the help listing alphabetical without reordering the registry used for
    // dispatch.
    auto commands = harmel_cli::registry();
    std::ranges::sort(commands, {}, &harmel_cli::Command::name);
    std::fprintf(out, "usage: harmel-cli COMMAND [ARGS...]\n\n"
                      "Every command prints JSON on standard output and exits with 0 on success.\n\n"
                      "Commands:\n");
    for (const auto& command : commands) {
        std::fprintf(out, "  harmel-cli %.*s\n", static_cast<int>(command.usage.size()), command.usage.data());
        std::string summary(command.summary);
        std::size_t start = 0;
        // Each summary line is printed with a six-space indent. A trailing newline adds no empty
        // line, because start then equals the size.
        while (start < summary.size()) {
            auto end = summary.find('\n', start);
            if (end == std::string::npos) end = summary.size();
            std::fprintf(out, "      %s\n", summary.substr(start, end - start).c_str());
            start = end + 1;
        }
        std::fprintf(out, "\n");
    }
}

} // namespace

// With no arguments, help goes to standard error with status 2. An explicit help request goes to
// standard output with status 0.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        print_help(stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_help(stdout);
        return 0;
    }
    // Linear scan of the registry. The first command whose name matches gets the remaining words,
    // and its return value becomes the process exit status.
    for (const auto& command : harmel_cli::registry()) {
        if (command.name == args[0]) {
            return command.run(std::span<const std::string>(args).subspan(1));
        }
    }
    std::fprintf(stderr, "harmel-cli: unknown command '%s' (see harmel-cli --help)\n", args[0].c_str());
    return 2;
}
