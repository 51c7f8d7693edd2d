/*
 * Writes one scale to disk in the format the path's extension names. A .syx path gets a MIDI
 * tuning bulk dump of the prepared frequencies scaled to the published reference and transpose. A
 * .tun path gets the interchange tuning text, and a .scl path gets the Scala pair, with its .kbm
 * written first. Any other extension, or the first write that fails, ends the call with an error.
 */
#include "library/export.hpp"
#include "library/library_text.hpp"

#include <harmel_core/interchange.hpp>
#include <harmel_core/midi_tuning.hpp>

#include <cmath>
#include <velto_plugin/user_storage.hpp>

namespace harmel::library {

namespace fs = std::filesystem;

std::expected<std::vector<fs::path>, std::string> export_scale(const harmel_core::ValidatedScale& scale,
                                                              const fs::path& path, PublishedAs published) {
    namespace us = velto_plugin::user_storage;
    if (has_extension(path, "syx")) {
        namespace mt = harmel_core::midi_tuning;
        // This rescales from 440 Hz and shifts by whole semitones: reference 442 with transpose 12
        // gives 442/440 × 2 ≈ 2.009.
        const double factor = published.reference / 440.0 * std::exp2(published.transpose / 12.0);
        mt::Frequencies hz{};
        for (std::size_t i = 0; i < mt::NOTE_COUNT; ++i) hz[i] = scale.prepared().frequencies[i] * factor;
        const auto dump = mt::bulk_dump(hz, scale.preset().display_name, {mt::ALL_DEVICES, 0});
        if (auto written = us::atomic_write(path, std::string(dump.begin(), dump.end())); !written)
            return std::unexpected(written.error());
        return std::vector<fs::path>{path};
    }
    if (has_extension(path, "tun")) {
        if (auto written = us::atomic_write(path, harmel_core::interchange::tun_text(scale)); !written)
            return std::unexpected(written.error());
        return std::vector<fs::path>{path};
    }
    if (!has_extension(path, "scl")) return std::unexpected(std::string(EXPORT_EXTENSION_ERROR));
    const auto files = harmel_core::interchange::scala_files(scale.preset());
    // The mapping keeps the scale's stem and folder, so a.scl is paired with a.kbm beside it.
    fs::path mapping = path;
    mapping.replace_extension(".kbm");
    // The mapping first: a scale file never stands beside a stale mapping from an earlier export.
    if (auto written = us::atomic_write(mapping, files.kbm); !written) return std::unexpected(written.error());
    if (auto written = us::atomic_write(path, files.scl); !written) return std::unexpected(written.error());
    return std::vector<fs::path>{mapping, path};
}

} // namespace harmel::library
