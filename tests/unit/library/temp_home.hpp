/*
 * TempHome creates a fresh folder under the system temp directory and points HOME, XDG_CONFIG_HOME
 * and XDG_DATA_HOME into it while unsetting USERPROFILE. On destruction it puts those four
 * variables back and deletes the folder. The free functions write, read and count files beneath
 * such folders for the tests.
 */
#pragma once
// A private temporary folder per test, with HOME and the XDG folders pointing into it, so no test
// ever reads or writes the real home folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace harmel_test {

class TempHome {
public:
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harmel-library-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place. canonical resolves any symlink in the temp path,
        // so root() matches paths the code under test builds and tests can compare paths exactly.
        root_ = ::mkdtemp(pattern.data());
        root_ = std::filesystem::canonical(root_);
        // Each variable is saved before it is changed. The four calls fill saved_ exactly.
        remember("HOME");
        remember("XDG_CONFIG_HOME");
        remember("XDG_DATA_HOME");
        remember("USERPROFILE");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::unsetenv("USERPROFILE");
    }
    // Variables are restored in the order saved. owner_all on the root lets remove_all enter it
    // even if a test took away its permissions, and the error_code keeps the destructor from
    // throwing.
    ~TempHome() {
        for (int i = 0; i < saved_count_; ++i) {
            if (saved_[i].value) ::setenv(saved_[i].name, saved_[i].value->c_str(), 1);
            else ::unsetenv(saved_[i].name);
        }
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root_, ec);
    }
    // A copy would restore the variables and delete the folder a second time.
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    void remember(const char* name) {
        const char* value = std::getenv(name);
        saved_[saved_count_++] = {name, value ? std::optional<std::string>(value) : std::nullopt};
    }
    std::filesystem::path root_;
    Saved saved_[4];
    int saved_count_ = 0;
};

// Parent folders are created first, and trunc replaces any earlier contents.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened yields an empty string.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts names of the form ".velto-…tmp" directly inside folder, without descending.
// directory_iterator throws if folder does not exist.
inline int count_temporaries(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (name.starts_with(".velto-") && name.ends_with(".tmp")) ++count;
    }
    return count;
}

} // namespace harmel_test
