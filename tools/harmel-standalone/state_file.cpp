/*
 * Locates, reads and writes the file that holds the plug-in's saved state bytes. Reading a file
 * that does not exist gives empty bytes instead of an error. Writing goes through
 * user_storage::atomic_write.
 */
#include "state_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include <velto_plugin/user_storage.hpp>

namespace clap_standalone {

std::string default_state_path() {
    std::filesystem::path base;
    // XDG_DATA_HOME is used only when it is absolute; otherwise HOME applies, and HOME=/home/u
    // gives /home/u/.local/share/veltoaudio/harmel/standalone-state.bin.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        base = std::filesystem::path(home) / ".local" / "share";
    else base = std::filesystem::current_path();
    return (base / "veltoaudio" / "harmel" / "standalone-state.bin").string();
}

std::expected<std::vector<std::uint8_t>, std::string> read_state_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file means there is no state yet; any other failure to open is reported.
        if (errno == ENOENT) return std::vector<std::uint8_t>{};
        return std::unexpected("Cannot read " + path + ": " +
                               velto_plugin::user_storage::os_error_text(errno));
    }
    // Reads the whole file in one pass.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::expected<void, std::string> write_state_file(const std::string& path,
                                                  const std::vector<std::uint8_t>& bytes) {
    // A view over the caller's bytes, so nothing is copied before the write.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = velto_plugin::user_storage::atomic_write(path, text); !written)
        return std::unexpected("Cannot write " + path + ": " + written.error());
    return {};
}

} // namespace clap_standalone
