/*
 * Opens the scale library for a command: the factory collection, plus a rescan of either the
 * folder given on the command line or the folder stored in the preferences.
 */
#include "cli_library.hpp"

#include "library/preferences.hpp"

namespace harmel_cli {

namespace fs = std::filesystem;
using harmel::library::Library;

std::expected<Library, std::string> open_library(const std::optional<fs::path>& folder) {
    Library library = Library::factory();
    if (folder) {
        // A folder named explicitly must scan, or the command fails with the scan error.
        if (auto scanned = library.rescan(*folder); !scanned) return std::unexpected(scanned.error());
        return library;
    }
    // When the preferences cannot be loaded, the default folder is used instead.
    auto prefs = harmel::preferences::Preferences::load_from(harmel::preferences::preferences_path());
    fs::path configured = prefs ? prefs->folder : harmel::preferences::Preferences::defaults().folder;
    // The error_code overload makes a folder that cannot be checked count as absent instead of
    // throwing.
    std::error_code ec;
    if (fs::exists(configured, ec)) {
        if (auto scanned = library.rescan(configured); !scanned) return std::unexpected(scanned.error());
    }
    return library;
}

} // namespace harmel_cli
