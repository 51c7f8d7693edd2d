#pragma once
// File reading shared by harmel-cli commands: bounded reads, UTF-8 checks and OS error texts.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace harmel_cli {

// "<description> (os error N)".
std::string os_error_text(int code);

// The whole file, or an error: the OS error text, or too_large_message when the file holds more than
// max_bytes (never reads more than max_bytes + 1 bytes, so a huge file costs nothing).
std::expected<std::string, std::string> read_file_bytes(const std::string& path, std::size_t max_bytes,
                                                        std::string_view too_large_message);

// A Scala scale or keyboard-mapping file: at most 1 MiB ("Tuning file exceeds 1 MiB") of UTF-8 text.
std::expected<std::string, std::string> read_tuning_file(const std::string& path);

// Fails with a text naming the file when bytes are not UTF-8.
std::expected<void, std::string> check_utf8(const std::string& path, std::string_view bytes);

} // namespace harmel_cli
