#pragma once
// Small text helpers of the library: UTF-8 checks and repair, Unicode lowercasing, white space and file
// extensions.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace harmel::library {

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// Length of the longest prefix that is well-formed UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);
// Every maximal invalid sequence replaced by U+FFFD (paths and file names as displayed).
std::string lossy_utf8(std::string_view bytes);
// Unicode lowercasing; ASCII takes a fast path because search lowercases every haystack per query.
std::string lowercase(std::string_view text);
// Appends the lowercased text to `out` (no intermediate string).
void append_lowercase(std::string& out, std::string_view text);
// Splits at Unicode white space; no empty tokens.
std::vector<std::string> split_whitespace(std::string_view text);
// Removes Unicode white space at both ends.
std::string_view trim(std::string_view text);

// True when the path's extension is `wanted` (lower case, without the dot) in any ASCII letter case.
bool has_extension(const std::filesystem::path& path, std::string_view wanted);

} // namespace harmel::library
