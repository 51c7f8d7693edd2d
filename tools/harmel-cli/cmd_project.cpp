// harmel-cli project default | decode FILE: the project document as the plug-in stores it.

#include "cli_io.hpp"
#include "command.hpp"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "harmel_core/state.hpp"

namespace {

void print_error(const std::string& message) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ok"] = false;
    out["error"] = message;
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

int run_project(std::span<const std::string> args) {
    if (args.size() == 1 && args[0] == "default") {
        std::printf("%s\n", harmel_core::Project::default_project().to_json().c_str());
        return 0;
    }
    if (args.size() == 2 && args[0] == "decode") {
        // Reading stops one byte past the limit: a huge file is refused without being held in memory.
        const auto bytes = harmel_cli::read_file_bytes(args[1], harmel_core::MAX_PROJECT_BYTES,
                                                       "Project state is too large");
        if (!bytes) {
            print_error(bytes.error());
            return 1;
        }
        auto project = harmel_core::ValidatedProject::decode(*bytes);
        if (!project) {
            print_error(project.error());
            return 1;
        }
        // The project is already compact JSON: embed it as a value without re-parsing.
        std::printf("{\"ok\":true,\"project\":%s}\n", project->project.to_json().c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: harmel-cli project default | project decode FILE\n");
    return 2;
}

} // namespace

HARMEL_CLI_COMMAND("project", "project default | project decode FILE",
                    "default: print the new project's JSON document.\n"
                    "decode FILE: check a project document (size, JSON, structure, every slot's scale) and print\n"
                    "{\"ok\":true,\"project\":<normalised project>} or {\"ok\":false,\"error\":\"...\"} (exit 1).",
                    run_project);
