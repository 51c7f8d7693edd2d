// Library::import: brings a chosen .scl file (and its .kbm companion) or .tun file into the user scale
// folder.

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <harmel_core/interchange.hpp>
#include <velto_plugin/user_storage.hpp>

#include "library/library.hpp"
#include "library/library_text.hpp"

namespace harmel::library {

namespace fs = std::filesystem;
namespace us = velto_plugin::user_storage;

namespace {

// Anything at the path, even a dangling link, makes the name taken.
bool taken(const fs::path& path) {
    struct stat info {};
    // lstat does not follow links, so a link whose target is missing still counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

// Creates a new file (never an existing one) and writes the text; the descriptor stays open.
std::expected<int, std::string> create_exclusive(const fs::path& path, std::string_view text) {
    // O_EXCL makes the call fail when anything already exists at the path, so a name chosen as
    // free is never overwritten by this write, even if a file appeared after the check. The 0666
    // mode is still narrowed by the process umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(us::os_error_text(errno));
    // write may store fewer bytes than asked, so the loop moves past what was written until no
    // text is left.
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            // A partial copy would list as a broken scale; it is ours, so remove it.
            ::unlink(path.c_str());
            return std::unexpected(us::os_error_text(error));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    // The caller owns the returned descriptor and must close it.
    return fd;
}

} // namespace

std::expected<std::string, std::string> Library::import(const fs::path& source, const fs::path& folder) {
    const bool tun = has_extension(source, "tun");
    if (!tun && !has_extension(source, "scl")) return std::unexpected(std::string("Choose a .scl or .tun file"));
    // The folder has to exist before canonical() can resolve it.
    if (auto made = us::create_dir_all(folder); !made) return std::unexpected(made.error());

    std::error_code ec;
    // Both paths are resolved through links, so the comparison with the target path below notices
    // when the chosen file already lies in the folder.
    fs::path canonical_source = fs::canonical(source, ec);
    if (ec) return std::unexpected(us::os_error_text(ec.value()));
    fs::path root = fs::canonical(folder, ec);
    if (ec) return std::unexpected(us::os_error_text(ec.value()));

    std::optional<fs::path> companion;
    // The lowercase spelling is tried first, so when both spellings exist, the .kbm file is the
    // one taken.
    for (const char* ext : {".kbm", ".KBM"}) {
        if (tun) break; // a .tun file holds its whole tuning
        fs::path candidate = canonical_source;
        candidate.replace_extension(ext);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0) {
            companion = candidate;
            break;
        }
    }
    std::string stem = lossy_utf8(canonical_source.stem().native());

    auto scl_text = read_text(canonical_source);
    if (!scl_text) return std::unexpected(scl_text.error());
    std::optional<std::string> kbm_text;
    if (companion) {
        auto text = read_text(*companion);
        if (!text) return std::unexpected(text.error());
        kbm_text = std::move(*text);
    }

    // The text is parsed and prepared only so that a bad file is rejected before anything is
    // copied; the prepared result is thrown away.
    if (tun) {
        auto preset = harmel_core::interchange::preset_from_tun(*scl_text, lossy_utf8(canonical_source.filename().native()));
        if (!preset) return std::unexpected(preset.error());
        if (auto prepared = preset->prepare(); !prepared)
            return std::unexpected(tun_preparation_error(canonical_source, prepared.error()));
    } else {
        harmel_core::Preset preset;
        preset.display_name = stem;
        preset.scl_text = *scl_text;
        preset.kbm_text = kbm_text;
        if (auto prepared = preset.prepare(); !prepared) return std::unexpected(prepared.error());
    }

    // When the source already sits at the target path in the folder, nothing is copied and only
    // the rescan runs.
    fs::path candidate = root / canonical_source.filename();
    if (candidate != canonical_source) {
        // Numbered names are tried until the file name and, for a scale, its .kbm name are both
        // free. With song.scl taken, the next try is song-1.scl, then song-2.scl.
        for (std::uint64_t n = 1;; ++n) {
            fs::path mapping = candidate;
            mapping.replace_extension(".kbm");
            if (!taken(candidate) && (tun || !taken(mapping))) break;
            candidate = root / (stem + "-" + std::to_string(n) + (tun ? ".tun" : ".scl"));
        }
        auto scl_fd = create_exclusive(candidate, *scl_text);
        if (!scl_fd) return std::unexpected(scl_fd.error());
        int kbm_fd = -1;
        if (kbm_text) {
            fs::path mapping = candidate;
            mapping.replace_extension(".kbm");
            auto created = create_exclusive(mapping, *kbm_text);
            // If the mapping cannot be created, the scale copy made just before is removed, so no
            // half-imported pair is left behind.
            if (!created) {
                ::close(*scl_fd);
                ::unlink(candidate.c_str());
                return std::unexpected(created.error());
            }
            kbm_fd = *created;
        }
        ::close(*scl_fd);
        if (kbm_fd >= 0) ::close(kbm_fd);
    }

    // The returned id takes the form rescan gives user entries, "user:" followed by the full path,
    // so the caller can find the new scale in the rescanned list.
    if (auto rescanned = rescan(root); !rescanned) return std::unexpected(rescanned.error());
    return "user:" + lossy_utf8(candidate.native());
}

} // namespace harmel::library
