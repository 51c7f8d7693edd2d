/*
 * Reads files for the command-line tools with plain POSIX calls, capping their size, and checks
 * that their bytes are UTF-8. Every failure comes back as error text inside std::expected rather
 * than as an exception. read_tuning_file chains the two steps, a bounded read and then the UTF-8
 * check, and returns the first error.
 */
#include "cli_io.hpp"

#include "velto_tuning/prepare.hpp"
#include "velto_tuning/utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace harmel_cli {

std::string os_error_text(int code) {
    // generic_category maps the errno value to its standard description, and the number itself is
    // appended.
    return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::expected<std::string, std::string> read_file_bytes(const std::string& path, std::size_t max_bytes,
                                                        std::string_view too_large_message) {
    // O_CLOEXEC keeps the descriptor from passing into any program this process executes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            // errno is saved before close, which may change it.
            const int code = errno;
            ::close(fd);
            return std::unexpected(os_error_text(code));
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        // The limit is checked after each chunk, so reading stops at the first chunk that takes
        // the total past max_bytes; a file of exactly max_bytes is accepted.
        if (bytes.size() > max_bytes) {
            ::close(fd);
            return std::unexpected(std::string(too_large_message));
        }
    }
    ::close(fd);
    return bytes;
}

std::expected<void, std::string> check_utf8(const std::string& path, std::string_view bytes) {
    const std::size_t bad = velto_tuning::utf8::first_invalid(bytes);
    // npos means that no invalid byte was found.
    if (bad == std::string_view::npos) return {};
    return std::unexpected("File '" + path + "' is not valid UTF-8 text (invalid byte at offset " +
                           std::to_string(bad) + ")");
}

std::expected<std::string, std::string> read_tuning_file(const std::string& path) {
    auto bytes = read_file_bytes(path, velto_tuning::MAX_TEXT_BYTES, "Tuning file exceeds 1 MiB");
    if (!bytes) return bytes;
    // A read error is returned as it is; the check's error is moved into the string-valued result.
    if (auto valid = check_utf8(path, *bytes); !valid) return std::unexpected(valid.error());
    return bytes;
}

} // namespace harmel_cli
