#pragma once
// Test helper: what a shell command writes to its standard output (empty when it cannot run).

#include <cstdio>
#include <string>

namespace harmel_test {

inline std::string command_output(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr)
            out += buffer;
        ::pclose(p);
    }
    return out;
}

} // namespace harmel_test
