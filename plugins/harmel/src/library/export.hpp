#pragma once
// Export of any scale for synthesizers that do not speak MTS-ESP: a .scl file with its .kbm beside it,
// or a .tun file. Each file is replaced atomically.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <harmel_core/tuning.hpp>

namespace harmel::library {

inline constexpr const char* EXPORT_EXTENSION_ERROR = "Choose a file name ending in .scl, .tun or .syx";

// The reference frequency and transpose a MIDI tuning dump is made for, as the plug-in would publish
// the scale with them.
struct PublishedAs {
    double reference = 440.0;
    int transpose = 0;
};

// Writes the scale to `path`: for a .scl path the scale text there and its mapping as .kbm beside it,
// for a .tun path all 128 notes, for a .syx path one MIDI tuning bulk dump of the 128 notes Harmel
// publishes (to all devices, program 0). Returns the files written, in the order written.
std::expected<std::vector<std::filesystem::path>, std::string> export_scale(const harmel_core::ValidatedScale& scale,
                                                                           const std::filesystem::path& path,
                                                                           PublishedAs published = {});

} // namespace harmel::library
