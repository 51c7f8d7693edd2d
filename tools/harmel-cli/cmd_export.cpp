// harmel-cli export: writes a library scale or a project slot as .scl/.kbm, .tun or a MIDI tuning
// dump (.syx) for synthesizers that do not speak MTS-ESP.

#include "cli_io.hpp"
#include "cli_library.hpp"
#include "command.hpp"
#include "prepared_json.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "harmel_core/state.hpp"
#include "library/export.hpp"

namespace {

namespace fs = std::filesystem;

// Every result goes to stdout as one compact JSON line; the status is passed through so callers
// can return the exit code in the same expression.
int print(const nlohmann::ordered_json& value, int status) {
    std::printf("%s\n", harmel_cli::dump_compact(value).c_str());
    return status;
}

// Bad arguments print the synopsis as a JSON error and exit with 2, which keeps them apart from
// the 1 used for failures at run time.
int usage() {
    return print(harmel_cli::error_json("usage: harmel-cli export (--library ID [--folder DIR] | --project FILE "
                                        "--slot N) PATH.scl|PATH.tun|PATH.syx"),
                 2);
}

// Each option is optional so that parse can tell an unset option from a repeated one.
struct Request {
    std::optional<std::string> library_id;
    std::optional<fs::path> folder;
    std::optional<std::string> project;
    std::optional<std::string> slot;
    std::optional<fs::path> path;
};

// Each option once; exactly one source and one path.
std::optional<Request> parse(std::span<const std::string> args) {
    Request request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Consumes the next argument into field, and fails when the option is the last argument or
        // was already given.
        auto take = [&](auto& field) {
            if (i + 1 >= args.size() || field) return false;
            field = args[++i];
            return true;
        };
        bool ok = true;
        if (args[i] == "--library") ok = take(request.library_id);
        else if (args[i] == "--folder") ok = take(request.folder);
        else if (args[i] == "--project") ok = take(request.project);
        else if (args[i] == "--slot") ok = take(request.slot);
        else if (!request.path && !args[i].starts_with("--")) request.path = args[i];
        else ok = false;
        if (!ok) return std::nullopt;
    }
    // --folder is allowed only with --library, and --project needs --slot and excludes --library;
    // for example "--library x --slot 2 a.scl" matches neither form and prints usage.
    const bool from_library = request.library_id && !request.project && !request.slot;
    const bool from_project = request.project && request.slot && !request.library_id && !request.folder;
    if (!request.path || (!from_library && !from_project)) return std::nullopt;
    return request;
}

struct SlotScale {
    harmel_core::ValidatedScale scale;
    harmel::library::PublishedAs published;
};

std::expected<SlotScale, std::string> project_slot(const std::string& file, const std::string& slot) {
    std::size_t number = 0;
    // The whole text must parse as a number from 1 to SLOT_COUNT: "3x" fails the end check and "0"
    // fails the range.
    const auto [end, error] = std::from_chars(slot.data(), slot.data() + slot.size(), number);
    if (error != std::errc{} || end != slot.data() + slot.size() || number < 1 || number > harmel_core::SLOT_COUNT)
        return std::unexpected("Slot must be a number from 1 to " + std::to_string(harmel_core::SLOT_COUNT));
    // The project document is read under its own size cap before it is decoded.
    const auto bytes = harmel_cli::read_file_bytes(file, harmel_core::MAX_PROJECT_BYTES, "Project state is too large");
    if (!bytes) return std::unexpected(bytes.error());
    auto project = harmel_core::ValidatedProject::decode(*bytes);
    if (!project) return std::unexpected(project.error());
    // Slots are numbered from 1, so slot 1 is index 0.
    const auto& scale = project->scales[number - 1];
    if (!scale) return std::unexpected("Slot " + std::to_string(number) + " is empty");
    const auto& parameters = project->project.parameters;
    // A slot carries the project's reference and transpose into the export, while library entries
    // keep a default PublishedAs.
    return SlotScale{*scale, {parameters.reference, static_cast<int>(parameters.transpose)}};
}

int run_export(std::span<const std::string> args) {
    const auto request = parse(args);
    if (!request) return usage();

    // Starts as an empty error so that each branch below only has to overwrite it.
    std::expected<harmel_core::ValidatedScale, std::string> scale = std::unexpected(std::string());
    harmel::library::PublishedAs published;
    if (request->library_id) {
        auto library = harmel_cli::open_library(request->folder);
        if (!library) return print(harmel_cli::error_json(library.error()), 1);
        scale = library->load_prepared(*request->library_id);
    } else if (auto slot = project_slot(*request->project, *request->slot)) {
        scale = slot->scale;
        published = slot->published;
    } else {
        scale = std::unexpected(slot.error());
    }
    if (!scale) return print(harmel_cli::error_json(scale.error()), 1);

    // export_scale gets the scale, the path and the published values, and returns the paths of the
    // files it wrote, which are listed in the output.
    const auto written = harmel::library::export_scale(*scale, *request->path, published);
    if (!written) return print(harmel_cli::error_json(written.error()), 1);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ok"] = true;
    // name is the display name of the exported preset.
    out["name"] = scale->preset().display_name;
    out["files"] = nlohmann::ordered_json::array();
    for (const auto& file : *written) out["files"].push_back(file.string());
    return print(out, 0);
}

} // namespace

HARMEL_CLI_COMMAND("export", "export (--library ID [--folder DIR] | --project FILE --slot N) PATH",
                    "Writes a library entry, or slot N (1 to 32) of a project document, to PATH: a PATH ending\n"
                    "in .scl gets the scale there and its keyboard mapping beside it as .kbm; a PATH ending in\n"
                    ".tun gets all 128 notes as an AnaMark tuning file; a PATH ending in .syx gets one MIDI tuning\n"
                    "bulk dump of the 128 notes as Harmel publishes them (a project slot with the project's\n"
                    "reference and transpose). Files are replaced atomically.\n"
                    "Prints {\"ok\":true,\"name\":\"...\",\"files\":[...]} or {\"ok\":false,\"error\":\"...\"} (exit 1).",
                    run_export);
