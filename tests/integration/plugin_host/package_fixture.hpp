#pragma once
// The release archive as a user gets it: unpacked into a temporary folder and installed from there with
// its own install.sh into a temporary home. HARMEL_RELEASE_ARCHIVE names a ready archive (CI's release
// build); otherwise cpack makes one from this build.
#include "test_env.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <elf.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace package_test {

inline const std::string VERSION = HARMEL_PRODUCT_VERSION;
inline const std::string ARCHIVE_NAME = "Harmel-" + VERSION + "-linux-x86_64";

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Section names of an ELF file: a stripped binary has no .symtab and no .debug_* sections.
inline std::vector<std::string> elf_sections(const fs::path& path) {
    const std::string bytes = read_file(path);
    if (bytes.size() < sizeof(Elf64_Ehdr)) return {};
    Elf64_Ehdr header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto section = [&](std::size_t i) {
        Elf64_Shdr s{};
        std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    if (header.e_shoff + std::size_t(header.e_shnum) * header.e_shentsize > bytes.size()) return {};
    const Elf64_Shdr names = section(header.e_shstrndx);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < header.e_shnum; ++i)
        out.emplace_back(bytes.data() + names.sh_offset + section(i).sh_name);
    return out;
}

inline bool executable(const fs::path& path) {
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 && (s.st_mode & S_IXUSR) && (s.st_mode & S_IXOTH);
}

// An installed CLAP copy, loaded as a host loads it: its version, and one block with a note passed
// through and the audio left alone (package_test.cpp).
void expect_clap_loads_and_processes(const fs::path& clap_path);

// The temporary root, the unpacked archive and the home it was installed into.
inline fs::path root_, unpacked_, home_;
inline std::string setup_error_;

class ReleaseArchive : public ::testing::Test {
protected:
    // A failure here must fail every test: an assertion in SetUpTestSuite would only skip them.
    static void SetUpTestSuite() { setup_error_ = install_archive(); }
    void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }

    static std::string install_archive() {
        root_ = fs::temp_directory_path() / ("harmel-package-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "unpacked");
        fs::path archive;
        if (const char* ready = std::getenv("HARMEL_RELEASE_ARCHIVE"); ready && *ready) {
            archive = ready;
        } else {
            if (run("cd '" HARMEL_BINARY_DIR "' && '" HARMEL_CPACK "' -G TGZ -B '" + (root_ / "out").string() + "'") != 0)
                return "cpack failed";
            archive = root_ / "out" / (ARCHIVE_NAME + ".tar.gz");
        }
        if (!fs::exists(archive)) return "no archive at " + archive.string();
        if (run("tar -xzf '" + archive.string() + "' -C '" + (root_ / "unpacked").string() + "'") != 0)
            return "the archive does not unpack";
        unpacked_ = root_ / "unpacked" / ARCHIVE_NAME;
        home_ = root_ / "home";
        fs::create_directories(home_);
        if (run("env -u XDG_DATA_HOME HOME='" + home_.string() + "' '" + (unpacked_ / "install.sh").string() + "' --user") != 0)
            return "install.sh --user failed";
        return {};
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
};

} // namespace package_test
