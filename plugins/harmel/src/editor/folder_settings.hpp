#pragma once
// The library folder settings dialog: where the user scale folder is, applied only as an absolute path.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace harmel::editor {

inline constexpr const char* FOLDER_SETTINGS_ID = "library-folder-settings";
inline constexpr const char* FOLDER_NOT_ABSOLUTE = "Use an absolute folder path.";

// The folder the text names, or the message when it is not an absolute path.
std::expected<std::filesystem::path, std::string> folder_from_text(std::string_view text);

} // namespace harmel::editor
