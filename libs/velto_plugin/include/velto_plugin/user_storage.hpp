#pragma once
// Where a plug-in keeps its per-user files, and how such a file is replaced without ever leaving a
// half-written copy behind. Nothing here keeps state; nothing here creates folders except atomic_write.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velto_plugin::user_storage {

enum class HomeKind { Config, Data };

// Reads one environment variable; absent when it is not set. The process environment by default;
// tests pass their own lookup instead of touching the real one.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// The maker folder shared by every product of the maker.
inline constexpr std::string_view MAKER_DIR = "veltoaudio";
inline constexpr std::string_view PRODUCT_NAME = "Harmel";

// XDG_CONFIG_HOME / XDG_DATA_HOME when absolute, else the user home joined with ".config" or
// ".local/share". The user home is HOME, else USERPROFILE, else ".".
std::filesystem::path platform_home(HomeKind kind, const EnvLookup& env = process_env);

// "veltoaudio" joined with the lowercased product name.
std::filesystem::path product_relative_dir(std::string_view product_name);

// platform_home(kind) / veltoaudio / harmel.
std::filesystem::path storage_home(HomeKind kind, const EnvLookup& env = process_env);

// "<description> (os error N)" for an errno value.
std::string os_error_text(int error_number);

// Creates a folder and its missing ancestors (permission bits 0777 before the umask). An existing
// folder is success; an existing non-folder is "File exists".
std::expected<void, std::string> create_dir_all(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path`, flushes it to the device and renames it over
// `path`. On failure the old file is untouched and no temporary file remains.
std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes);

} // namespace velto_plugin::user_storage
