// harmel-cli run: builds the plug-in's runtime from a project, applies parameter values, runs the
// runtime thread against the MTS-ESP library (HARMEL_MTS_LIBRARY or the default path) and reports the
// status every second, then the last publication. Lets a musician check an MTS-ESP installation.

#include "command.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "harmel_core/runtime.hpp"
#include "harmel_core/state.hpp"

namespace {

// A name's position in this array is the index passed to set_parameter_value, so order matters:
// "transpose" is index 3.
constexpr const char* PARAMETER_IDS[] = {"set_position", "morph_time", "reference_frequency", "transpose",
                                         "mts_enabled"};

// Flushes after every line so each per-second status appears while the runtime thread is still
// running, even when output goes to a pipe.
int print(const nlohmann::ordered_json& value, int status) {
    std::printf("%s\n", value.dump().c_str());
    std::fflush(stdout);
    return status;
}

// Errors carry only an "error" key. The default status 1 is for runtime failures, and argument
// errors pass 2.
int fail(const std::string& message, int status = 1) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["error"] = message;
    return print(out, status);
}

// Accepts "true" and "false" as 1.0 and 0.0 for switch parameters such as mts_enabled. A number
// must use the whole text: "1.5x" fails because ptr stops before end, and empty text fails.
std::optional<double> parse_number(const std::string& text) {
    if (text == "true") return 1.0;
    if (text == "false") return 0.0;
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::expected<std::string, std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is read right away, before strerror or string building can change it.
        const int code = errno;
        return std::unexpected(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
    }
    // The project reader enforces the size limit itself.
    std::ostringstream bytes;
    // The whole file is loaded into memory and handed to the project decoder unchanged.
    bytes << in.rdbuf();
    return bytes.str();
}

int run(std::span<const std::string> args) {
    std::optional<std::string> project_path;
    long seconds = 1;
    std::vector<std::pair<std::size_t, double>> values;
    // Options may come in any order. An option with no following word, or any other word, ends
    // with the usage error and status 2.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const bool has_value = i + 1 < args.size();
        if (word == "--project" && has_value) {
            project_path = args[++i];
        } else if (word == "--seconds" && has_value) {
            const std::string& text = args[++i];
            // seconds is parsed as a whole long. Negative values are refused, and 0 prints no
            // status lines, only the final publication.
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (ec != std::errc() || ptr != text.data() + text.size() || seconds < 0) {
                return fail("--seconds needs a whole number of seconds, 0 or more", 2);
            }
        } else if (word == "--set" && has_value) {
            const std::string& assignment = args[++i];
            // The split is at the first '='. For example, "transpose=-2" gives index 3 and value
            // -2.0. Without '=', the whole word is checked as a name and is then refused for
            // lacking a number.
            const auto equals = assignment.find('=');
            const std::string name = assignment.substr(0, equals);
            std::optional<std::size_t> index;
            for (std::size_t p = 0; p < std::size(PARAMETER_IDS); ++p) {
                if (name == PARAMETER_IDS[p]) index = p;
            }
            if (!index) return fail("unknown parameter '" + name + "'", 2);
            const auto value = equals == std::string::npos ? std::nullopt : parse_number(assignment.substr(equals + 1));
            if (!value) return fail("--set " + name + " needs a number: NAME=VALUE", 2);
            values.emplace_back(*index, *value);
        } else {
            return fail("usage: harmel-cli run [--project FILE] [--seconds N] [--set NAME=VALUE]...", 2);
        }
    }

    auto shared = harmel_core::Shared::create();
    if (project_path) {
        auto bytes = read_file(*project_path);
        if (!bytes) return fail(bytes.error());
        auto validated = harmel_core::ValidatedProject::decode(*bytes);
        if (!validated) return fail(validated.error());
        if (auto restored = shared->restore_prepared(*validated); !restored) return fail(restored.error());
    }
    // Parameter values are applied in command-line order, after the project is restored and before
    // the thread starts.
    for (const auto& [index, value] : values) shared->set_parameter_value(index, value);

    // start receives the shared state and either returns the running thread or an error, which is
    // reported with status 1.
    auto thread = harmel_core::Shared::start(shared);
    if (!thread) return fail(thread.error());
    // Each report follows a one-second sleep, so the line for second 1 appears about one second
    // after the thread starts.
    for (long second = 1; second <= seconds; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto report = shared->status();
        nlohmann::ordered_json line = nlohmann::ordered_json::object();
        line["second"] = second;
        line["status"] = std::string(harmel_core::mts::status_name(report.status));
        line["clients"] = report.clients;
        print(line, 0);
    }
    // Stop is requested before the join, and the publication is read only after the join has
    // returned.
    shared->request_stop();
    thread->join();

    // The thread has stopped: a zero-length step rebuilds exactly what it published last.
    const auto publication = shared->publication(0.0);
    nlohmann::ordered_json last = nlohmann::ordered_json::object();
    last["name"] = publication.name;
    last["period_ratio"] = publication.period_ratio;
    last["frequencies"] = publication.frequencies;
    return print(last, 0);
}

} // namespace

// Registers the command statically. NAME lists the same five entries as PARAMETER_IDS.
HARMEL_CLI_COMMAND("run", "run [--project FILE] [--seconds N] [--set NAME=VALUE]...",
                    "Runs the tuning runtime against the MTS-ESP library (HARMEL_MTS_LIBRARY or\n"
                    "/usr/local/lib/libMTS.so) for N seconds (default 1): one status line per second,\n"
                    "then the last publication. NAME: set_position, morph_time, reference_frequency,\n"
                    "transpose, mts_enabled.",
                    run);
