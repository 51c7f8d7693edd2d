#pragma once
// The plug-in's scale library as harmel-cli commands open it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "library/library.hpp"

namespace harmel_cli {

// The library with the user folder scanned: the given folder (its failure is an error) or the folder
// of the preferences (a folder that does not exist yet leaves the factory collection alone).
std::expected<harmel::library::Library, std::string> open_library(const std::optional<std::filesystem::path>& folder);

} // namespace harmel_cli
