#include "library/export.hpp"
#include "library/library_text.hpp"

#include <harmel_core/interchange.hpp>
#include <velto_plugin/user_storage.hpp>

namespace harmel::library {

namespace fs = std::filesystem;

std::expected<std::vector<fs::path>, std::string> export_scale(const harmel_core::ValidatedScale& scale,
                                                              const fs::path& path) {
    namespace us = velto_plugin::user_storage;
    if (has_extension(path, "tun")) {
        if (auto written = us::atomic_write(path, harmel_core::interchange::tun_text(scale)); !written)
            return std::unexpected(written.error());
        return std::vector<fs::path>{path};
    }
    if (!has_extension(path, "scl")) return std::unexpected(std::string(EXPORT_EXTENSION_ERROR));
    const auto files = harmel_core::interchange::scala_files(scale.preset());
    fs::path mapping = path;
    mapping.replace_extension(".kbm");
    // The mapping first: a scale file never stands beside a stale mapping from an earlier export.
    if (auto written = us::atomic_write(mapping, files.kbm); !written) return std::unexpected(written.error());
    if (auto written = us::atomic_write(path, files.scl); !written) return std::unexpected(written.error());
    return std::vector<fs::path>{mapping, path};
}

} // namespace harmel::library
