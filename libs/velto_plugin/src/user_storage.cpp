/*
 * Finds per-user config and data folders and writes files into them atomically on POSIX systems.
 * The folder lookup prefers an absolute XDG variable, then HOME or USERPROFILE. It appends a maker
 * folder and the product name, lowercased through a glibc UTF-8 locale. A write creates any
 * missing parent folders, fills a uniquely named temporary file beside the target, fsyncs it and
 * renames it over the target, and deletes the temporary file on any failure. Errors come back as
 * text from strerror_r with the errno number added.
 */
#include "velto_plugin/user_storage.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto_plugin::user_storage {

namespace fs = std::filesystem;

std::optional<std::string> process_env(const char* name) {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    // For example, ENOENT on Linux gives "No such file or directory (os error 2)".
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

std::string lowercase_utf8(std::string_view text) {
    // glibc's UTF-8 locale carries the Unicode case tables; decode, map, re-encode. Bytes that are
    // not valid UTF-8 pass through unchanged.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2,
        // 1110xxxx gives 3 and 11110xxx gives 4; anything else, such as a stray continuation byte,
        // gives 0 and counts as invalid.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The lead byte's bits after its length marker start the code point; each continuation
        // byte then adds six bits.
        char32_t code = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool valid = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        // A truncated or malformed sequence copies only its first byte and resumes at the next
        // one, so later valid characters are still lowercased.
        if (!valid) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        // Without the locale, only ASCII A to Z are lowered, by adding 32: 'Q' (0x51) becomes 'q'
        // (0x71).
        char32_t lower = utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), utf8))
                              : (code >= U'A' && code <= U'Z' ? code + 32 : code);
        // Re-encoding goes by code point range: 'Ä' (U+00C4) lowers to U+00E4, which is below
        // 0x800 and is written as 0xC3 0xA4.
        if (lower < 0x80) {
            out.push_back(static_cast<char>(lower));
        } else if (lower < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (lower >> 6)));
            out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
        } else if (lower < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (lower >> 12)));
            out.push_back(static_cast<char>(0x80 | ((lower >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (lower >> 18)));
            out.push_back(static_cast<char>(0x80 | ((lower >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((lower >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
        }
        i += len;
    }
    return out;
}

} // namespace

fs::path platform_home(HomeKind kind, const EnvLookup& env) {
    const char* xdg = kind == HomeKind::Config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
    // A relative XDG value is ignored and the home-based default is used instead.
    if (auto value = env(xdg); value && fs::path(*value).is_absolute()) return fs::path(*value);
    // Without HOME or USERPROFILE, the folder ends up relative to the working directory.
    fs::path home = ".";
    if (auto value = env("HOME")) home = *value;
    else if (auto profile = env("USERPROFILE")) home = *profile;
    return kind == HomeKind::Config ? home / ".config" : home / ".local/share";
}

fs::path product_relative_dir(std::string_view product_name) {
    return fs::path(std::string(MAKER_DIR)) / lowercase_utf8(product_name);
}

fs::path storage_home(HomeKind kind, const EnvLookup& env) {
    return platform_home(kind, env) / product_relative_dir(PRODUCT_NAME);
}

namespace {

std::string temporary_name() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // The clock count is 64-bit signed (good until 2262); before the epoch it reads as 0.
    std::uint64_t count = nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
    // The process id plus a nanosecond count keeps concurrent writers from sharing a name, and the
    // O_EXCL open fails rather than reuse an existing file.
    return ".velto-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".tmp";
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write is retried; after a partial write, remove_prefix drops the
            // bytes already written and the loop sends the rest.
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

std::expected<void, std::string> create_dir_all(const fs::path& path) {
    if (path.empty()) return {};
    // Fast path: the folder is created directly when its parent already exists.
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int error = errno;
    struct stat info {};
    // EEXIST counts as success only when the existing entry is a directory.
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    // Only a missing ancestor is worth recursing for; any other error is reported at once.
    if (error != ENOENT) return std::unexpected(os_error_text(error));
    fs::path parent = path.parent_path();
    // Recursion stops at a root or at a bare relative name, which have no parent to create.
    if (parent.empty() || parent == path) return std::unexpected(os_error_text(error));
    if (auto made = create_dir_all(parent); !made) return made;
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    error = errno;
    // Another process may have created the folder meanwhile, so EEXIST on a directory still
    // succeeds.
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return std::unexpected(os_error_text(error));
}

std::expected<void, std::string> atomic_write(const fs::path& path, std::string_view bytes) {
    // A path made only of a root (or nothing) has no folder to hold the temporary file.
    if (path.empty() || path.relative_path().empty()) return std::unexpected(std::string("Path has no parent"));
    fs::path parent = path.parent_path();
    if (auto made = create_dir_all(parent); !made) return std::unexpected(made.error());
    fs::path temporary = parent / temporary_name();
    // The temporary file sits in the target's folder, so the rename stays within one file system
    // and replaces the target in a single step.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(os_error_text(errno));

    auto result = write_all(fd, bytes);
    // The fsync comes before the rename, so the bytes are on disk before they appear under the
    // target name.
    if (result && ::fsync(fd) != 0) result = std::unexpected(os_error_text(errno));
    if (result && ::rename(temporary.c_str(), path.c_str()) != 0) result = std::unexpected(os_error_text(errno));
    ::close(fd);
    // After a successful rename the temporary name no longer exists, so only failures need the
    // unlink.
    if (!result) ::unlink(temporary.c_str());
    return result;
}

} // namespace velto_plugin::user_storage
