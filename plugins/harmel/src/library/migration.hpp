#pragma once
// One-time move of the older storage layout (velto/harmel below the config and data homes) to the
// current one (veltoaudio/harmel), with the paths stored in the preferences rewritten to match.

#include <filesystem>

namespace harmel::migration {

// Runs the migration at most once per process; concurrent callers wait for the first. Silent.
void migrate_user_storage();

// The migration itself, for an explicit config and data home (migrate_user_storage passes the
// platform homes).
void migrate(const std::filesystem::path& config_home, const std::filesystem::path& data_home);

// Renames `from` to `to` (creating the parent of `to`); no copy across file systems. Afterwards the
// parent of `from` is removed if it became empty.
bool move_dir(const std::filesystem::path& from, const std::filesystem::path& to);

// Points the user scale folder and "user:" favourites that lie under `from` to `to` instead.
void rewrite_library_paths(const std::filesystem::path& preferences_file, const std::filesystem::path& from,
                           const std::filesystem::path& to);

} // namespace harmel::migration
