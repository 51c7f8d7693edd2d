/*
 * Moves the legacy velto/harmel folders under the config and data homes to the product's current
 * folder, one rename each. It also rewrites the preferences so that the scale folder and user
 * favourites follow the data move. migrate sets the order. When both homes coincide, the
 * preferences file sits inside the moved folder, so it is rewritten before the rename and
 * rewritten back if the rename fails. Otherwise the data folder moves first, and the preferences
 * are rewritten only after that succeeds. A target that already exists is never moved onto.
 */
#include "library/migration.hpp"

#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <velto_plugin/user_storage.hpp>

#include "library/library_text.hpp"
#include "library/preferences.hpp"

namespace harmel::migration {

namespace fs = std::filesystem;
namespace us = velto_plugin::user_storage;

namespace {

const fs::path LEGACY_DIR = fs::path("velto") / "harmel";

bool path_exists(const fs::path& path) {
    struct stat info {};
    // stat follows symbolic links; any kind of entry counts as existing.
    return ::stat(path.c_str(), &info) == 0;
}

bool is_folder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The part of `path` below `prefix`, compared component by component; absent when not below it.
std::optional<fs::path> remainder_under(const fs::path& path, const fs::path& prefix) {
    // Components are compared whole, so "/a/bc" is not under "/a/b". For example,
    // "/h/velto/harmel/scales" under "/h/velto/harmel" gives "scales"; an identical path gives an
    // empty path.
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty() && std::next(q) == prefix.end()) break; // a trailing separator
        if (p == path.end() || *p != *q) return std::nullopt;
    }
    fs::path rest;
    for (; p != path.end(); ++p) {
        // Skips the empty element left by a trailing separator on `path`.
        if (!p->empty()) rest /= *p;
    }
    return rest;
}

// Avoids the trailing separator that base / an empty path would add.
fs::path joined(const fs::path& base, const fs::path& rest) { return rest.empty() ? base : base / rest; }

} // namespace

bool move_dir(const fs::path& from, const fs::path& to) {
    // Refuses an empty target or a root-only one such as "/".
    if (to.empty() || to.relative_path().empty()) return false;
    if (!us::create_dir_all(to.parent_path())) return false;
    // rename fails across file systems, and the move is then reported as failed.
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    ::rmdir(from.parent_path().c_str());
    return true;
}

void rewrite_library_paths(const fs::path& preferences_file, const fs::path& from, const fs::path& to) {
    // A missing or unparsable preferences file leaves nothing to rewrite.
    auto loaded = preferences::Preferences::load_from(preferences_file);
    if (!loaded) return;
    preferences::Preferences prefs = std::move(*loaded);
    if (auto rest = remainder_under(prefs.folder, from)) prefs.folder = joined(to, *rest);
    std::set<std::string> favorites;
    for (const auto& id : prefs.favorites) {
        constexpr std::string_view USER = "user:";
        if (id.starts_with(USER)) {
            if (auto rest = remainder_under(fs::path(id.substr(USER.size())), from)) {
                // The rebuilt path goes through lossy_utf8 so that the id stays valid text. The
                // set drops any duplicate this produces.
                favorites.insert("user:" + library::lossy_utf8(joined(to, *rest).native()));
                continue;
            }
        }
        favorites.insert(id);
    }
    prefs.favorites = std::move(favorites);
    (void)prefs.save_to(preferences_file);
}

void migrate(const fs::path& config, const fs::path& data) {
    fs::path legacy_prefs = config / LEGACY_DIR / "preferences.json";
    fs::path legacy_data = data / LEGACY_DIR;
    fs::path new_data = data / us::product_relative_dir(us::PRODUCT_NAME);

    if (config == data) {
        // The preferences file travels inside the moved folder, so it is rewritten first.
        if (is_folder(legacy_data) && !path_exists(new_data)) {
            rewrite_library_paths(legacy_prefs, legacy_data, new_data);
            // On failure the same rewrite is run in reverse, so the preferences point at the
            // legacy folder again.
            if (!move_dir(legacy_data, new_data)) rewrite_library_paths(legacy_prefs, new_data, legacy_data);
        }
        return;
    }
    if (is_folder(legacy_data) && !path_exists(new_data)) {
        // Rewriting only after a successful move keeps the preferences from naming a folder that
        // does not exist yet.
        if (move_dir(legacy_data, new_data)) rewrite_library_paths(legacy_prefs, legacy_data, new_data);
    }
    fs::path legacy_config = config / LEGACY_DIR;
    fs::path new_config = config / us::product_relative_dir(us::PRODUCT_NAME);
    // The legacy config folder moves last, after the preferences file inside it has been
    // rewritten; a failure leaves it in place.
    if (is_folder(legacy_config) && !path_exists(new_config)) move_dir(legacy_config, new_config);
}

void migrate_user_storage() {
    static std::once_flag once;
    std::call_once(once, [] {
        migrate(us::platform_home(us::HomeKind::Config), us::platform_home(us::HomeKind::Data));
    });
}

} // namespace harmel::migration
