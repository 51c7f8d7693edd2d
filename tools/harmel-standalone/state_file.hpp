#pragma once
// The standalone's saved plug-in state: the CLAP state extension's bytes in
// $XDG_DATA_HOME/veltoaudio/harmel/standalone-state.bin (~/.local/share when XDG_DATA_HOME is unset).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace clap_standalone {

std::string default_state_path();
// The saved bytes; empty when there is no file yet.
std::expected<std::vector<std::uint8_t>, std::string> read_state_file(const std::string& path);
// Replaces the file atomically (temporary file beside it, fsync, rename), creating its folders.
std::expected<void, std::string> write_state_file(const std::string& path,
                                                  const std::vector<std::uint8_t>& bytes);

} // namespace clap_standalone
