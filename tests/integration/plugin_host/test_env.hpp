#pragma once
// Process set-up shared by the plug-in tests: the MTS-ESP double instead of the real library, and
// private storage folders so no test touches the user's files.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace test_host {

inline const bool environment_ready = [] {
    setenv("HARMEL_MTS_LIBRARY", MTS_DOUBLE_PATH, 1);
    const auto root = std::filesystem::temp_directory_path() / ("harmel-plugin-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "data");
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    return true;
}();

} // namespace test_host
