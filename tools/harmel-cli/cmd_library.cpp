// harmel-cli library list|search|load|import: the plug-in's scale library (factory collection plus the
// user scale folder) from the command line.

#include "cli_library.hpp"
#include "command.hpp"
#include "prepared_json.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "library/preferences.hpp"

namespace {

namespace fs = std::filesystem;
using harmel::library::Library;

// Shared exit path: writes the value as one compact JSON line on standard output and returns the
// given status, so each branch can end with `return print(...)`.
int print(const nlohmann::ordered_json& value, int status) {
    std::printf("%s\n", harmel_cli::dump_compact(value).c_str());
    return status;
}

// Every malformed invocation ends here with status 2, which keeps usage mistakes apart from status
// 1, used when opening, loading or importing fails.
int usage() {
    return print(harmel_cli::error_json("usage: harmel-cli library list [--folder DIR] | search [--folder DIR] QUERY... | "
                                        "load ID [--folder DIR] | import FILE --folder DIR"),
                 2);
}

// Holds the result of pulling the one optional "--folder DIR" pair out of the words. ok becomes
// false when --folder is repeated or has no value, and callers then print usage.
struct Words {
    std::optional<fs::path> folder;
    std::vector<std::string> rest;
    bool ok = true;
};

// The option may stand anywhere. "load --folder d X" and "load X --folder d" both give folder d
// and rest ["X"]. After a fault the scan goes on, but ok stays false.
Words split_folder_option(std::span<const std::string> args) {
    Words words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--folder") {
            if (i + 1 >= args.size() || words.folder) words.ok = false;
            else words.folder = args[++i];
        } else {
            words.rest.push_back(args[i]);
        }
    }
    return words;
}

// An entry without an scl_path prints only id, name and category. When scl_path is present,
// kbm_path is always written too, as null if the entry has no mapping.
nlohmann::ordered_json entry_json(const harmel::library::Entry& entry) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = entry.id;
    out["name"] = entry.name;
    out["category"] = entry.category;
    if (entry.scl_path) {
        out["scl_path"] = entry.scl_path->string();
        out["kbm_path"] = entry.kbm_path ? nlohmann::ordered_json(entry.kbm_path->string()) : nlohmann::ordered_json();
    }
    return out;
}

// The pointers come from the library's search result and are turned into JSON here, while the
// library in run_library is still in scope.
int print_entries(const std::vector<const harmel::library::Entry*>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto* entry : entries) list.push_back(entry_json(*entry));
    return print(list, 0);
}

// args[0] picks the verb. The remaining words are split once, before dispatch, so every verb
// follows the same --folder rules.
int run_library(std::span<const std::string> args) {
    if (args.empty()) return usage();
    const std::string& verb = args[0];
    Words words = split_folder_option(args.subspan(1));
    if (!words.ok) return usage();

    if (verb == "list" || verb == "search") {
        // list accepts no query words, so it searches with an empty string. search joins its words
        // into one query.
        if (verb == "list" && !words.rest.empty()) return usage();
        auto library = harmel_cli::open_library(words.folder);
        if (!library) return print(harmel_cli::error_json(library.error()), 1);
        std::string query;
        // Words are joined with single spaces, so ["just", "major"] becomes "just major". The
        // empty() check keeps a space from being put before the first word.
        for (const auto& word : words.rest) query += (query.empty() ? "" : " ") + word;
        return print_entries(library->search(query));
    }
    if (verb == "load") {
        if (words.rest.size() != 1) return usage();
        auto library = harmel_cli::open_library(words.folder);
        if (!library) return print(harmel_cli::error_json(library.error()), 1);
        // load takes exactly one ID. An error from opening the library or from loading the entry
        // prints an error object with status 1.
        auto loaded = library->load_prepared(words.rest[0]);
        if (!loaded) return print(harmel_cli::error_json(loaded.error()), 1);
        return print(harmel_cli::prepared_json(loaded->prepared()), 0);
    }
    if (verb == "import") {
        if (words.rest.size() != 1 || !words.folder) return usage();
        // import builds a factory library instead of calling open_library, so the only destination
        // is the --folder that import requires.
        Library library = Library::factory();
        auto id = library.import(words.rest[0], *words.folder);
        if (!id) return print(harmel_cli::error_json(id.error()), 1);
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        out["ok"] = true;
        out["id"] = *id;
        return print(out, 0);
    }
    // Any other verb falls through to the usage message.
    return usage();
}

} // namespace

// The static registration adds this command to the registry before main runs. The summary text
// becomes the --help lines.
HARMEL_CLI_COMMAND("library", "library list|search|load|import ...",
                    "library list [--folder DIR]: every entry as [{\"id\",\"name\",\"category\"[,\"scl_path\",\n"
                    "\"kbm_path\"]}] (factory entries first, then the .scl and .tun files below the folder).\n"
                    "library search [--folder DIR] QUERY...: the entries containing every word, same form.\n"
                    "library load ID [--folder DIR]: loads an entry and prints it like `prepare`.\n"
                    "library import FILE --folder DIR: copies a .scl (and its .kbm) or a .tun file into the folder;\n"
                    "prints {\"ok\":true,\"id\":\"user:...\"} or {\"ok\":false,\"error\":\"...\"}.\n"
                    "Without --folder the user scale folder of preferences.json is used.",
                    run_library);
