#pragma once
// Scale texts and folder helpers shared by the library tests.

#include <filesystem>
#include <string>

#include "temp_home.hpp"

namespace harmel_test {

inline std::string edo_text(int notes, std::string_view description = "Test scale") {
    std::string text = "! test\n" + std::string(description) + "\n" + std::to_string(notes) + "\n";
    for (int i = 1; i <= notes; ++i) text += std::to_string(1200.0 * i / notes) + "\n";
    return text;
}

// A mapping that keeps the default layout (12 keys, middle C root, A 440).
inline std::string plain_kbm() {
    return "! mapping\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
}

inline std::string user_id(const std::filesystem::path& path) { return "user:" + path.string(); }

} // namespace harmel_test
