/*
 * Tests for harmel::migration, which moves the old "velto/harmel" config and data folders to
 * "veltoaudio/harmel" and rewrites stored preference paths that pointed into the old data folder.
 * Each test builds a fake home with TempHome and lays out old and new folders. It then calls
 * migrate with a config root and a data root, passing the same path twice when both homes
 * coincide, and checks which folders remain and what the preferences file holds. Two tests point
 * veltoaudio at a /dev/shm folder through a symlink, so the rename fails and the undo path runs.
 * The last test covers move_dir refusals and the once-per-process guard of migrate_user_storage.
 */
#include <gtest/gtest.h>

#include "library/migration.hpp"
#include "library/preferences.hpp"
#include "temp_home.hpp"

namespace fs = std::filesystem;
using harmel::preferences::Preferences;
using harmel_test::read_file;
using harmel_test::TempHome;
using harmel_test::write_file;

namespace {

// Writes the legacy file through Preferences::save_to, so migration reads the same layout the real
// code writes. A failing ASSERT_TRUE here returns only from this helper, not from the calling
// test.
void save_legacy_preferences(const fs::path& file, const fs::path& folder, std::set<std::string> favorites) {
    Preferences prefs;
    prefs.folder = folder;
    prefs.favorites = std::move(favorites);
    ASSERT_TRUE(prefs.save_to(file));
}

} // namespace

// With separate roots, the data folder moves first and then the config folder. The folder and the
// "user:" favorites under the old data folder are rewritten to the new one. "factory:" ids and
// user paths outside it, such as /elsewhere, are kept as they are.
TEST(Migration, SeparateHomesMoveDataThenConfig) {
    TempHome home;
    fs::path config = home.root() / "config", data = home.root() / "data";
    fs::path legacy_data = data / "velto/harmel";
    write_file(legacy_data / "scales/a.scl", "scale");
    save_legacy_preferences(config / "velto/harmel/preferences.json", legacy_data / "scales",
                            {"user:" + (legacy_data / "scales/a.scl").string(), "factory:12edo",
                             "user:/elsewhere/b.scl"});

    harmel::migration::migrate(config, data);

    fs::path new_data = data / "veltoaudio/harmel";
    EXPECT_EQ(read_file(new_data / "scales/a.scl"), "scale");
    EXPECT_FALSE(fs::exists(data / "velto")) << "the emptied maker folder is removed";
    EXPECT_FALSE(fs::exists(config / "velto"));
    auto prefs = Preferences::load_from(config / "veltoaudio/harmel/preferences.json");
    ASSERT_TRUE(prefs) << prefs.error();
    EXPECT_EQ(prefs->folder, new_data / "scales");
    // Both sides are std::set, so only membership is compared and the listed order does not
    // matter.
    EXPECT_EQ(prefs->favorites, (std::set<std::string>{"factory:12edo", "user:" + (new_data / "scales/a.scl").string(),
                                                       "user:/elsewhere/b.scl"}));
}

// With one shared root, preferences.json lives inside the folder that moves. Its paths are
// rewritten first and the whole folder is renamed afterwards. The sibling other-product folder
// keeps velto from being removed.
TEST(Migration, SharedHomeRewritesBeforeMoving) {
    TempHome home;
    fs::path shared = home.root() / "shared";
    fs::path legacy = shared / "velto/harmel";
    write_file(legacy / "scales/a.scl", "scale");
    write_file(shared / "velto/other-product/keep", "x");
    save_legacy_preferences(legacy / "preferences.json", legacy / "scales",
                            {"user:" + (legacy / "scales/a.scl").string()});

    harmel::migration::migrate(shared, shared);

    fs::path moved = shared / "veltoaudio/harmel";
    EXPECT_TRUE(fs::exists(moved / "scales/a.scl"));
    EXPECT_TRUE(fs::exists(shared / "velto/other-product/keep")) << "a non-empty maker folder stays";
    auto prefs = Preferences::load_from(moved / "preferences.json");
    ASSERT_TRUE(prefs) << prefs.error();
    EXPECT_EQ(prefs->folder, moved / "scales");
    EXPECT_EQ(prefs->favorites, std::set<std::string>{"user:" + (moved / "scales/a.scl").string()});
}

// When veltoaudio/harmel already exists, nothing is moved out of the old folder. Both preferences
// files hold plain text and must come back byte for byte, so any rewrite of either would show.
TEST(Migration, ExistingNewFolderMovesNothing) {
    TempHome home;
    fs::path config = home.root() / "config", data = home.root() / "data";
    write_file(data / "velto/harmel/scales/old.scl", "old");
    write_file(data / "veltoaudio/harmel/scales/new.scl", "new");
    write_file(config / "velto/harmel/preferences.json", "untouched");
    write_file(config / "veltoaudio/harmel/preferences.json", "current");

    harmel::migration::migrate(config, data);

    EXPECT_TRUE(fs::exists(data / "velto/harmel/scales/old.scl"));
    EXPECT_FALSE(fs::exists(data / "veltoaudio/harmel/scales/old.scl"));
    EXPECT_EQ(read_file(config / "velto/harmel/preferences.json"), "untouched");
    EXPECT_EQ(read_file(config / "veltoaudio/harmel/preferences.json"), "current");
}

// Here the preferences are rewritten before the move, as in the shared-root case. The rename into
// the symlinked folder then fails, so the rewrite must be reverted to the exact bytes saved in
// before, and nothing may appear on the other file system.
TEST(Migration, MoveAcrossFileSystemsUndoesTheRewrite) {
    TempHome home;
    std::string pattern = "/dev/shm/harmel-migration-XXXXXX";
    // mkdtemp replaces the XXXXXX inside pattern in place, which is why the buffer is passed
    // through data() and then reused as the path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path other_fs = pattern;
    fs::path shared = home.root() / "shared";
    fs::path legacy = shared / "velto/harmel";
    write_file(legacy / "scales/a.scl", "scale");
    save_legacy_preferences(legacy / "preferences.json", legacy / "scales", {"user:" + (legacy / "scales/a.scl").string()});
    std::string before = read_file(legacy / "preferences.json");
    // The new maker folder lies on another file system, so the rename cannot succeed.
    fs::create_directory_symlink(other_fs, shared / "veltoaudio");

    harmel::migration::migrate(shared, shared);

    EXPECT_TRUE(fs::exists(legacy / "scales/a.scl"));
    EXPECT_FALSE(fs::exists(other_fs / "harmel"));
    EXPECT_EQ(read_file(legacy / "preferences.json"), before);
    // The folder sits outside TempHome, so the test removes it itself.
    fs::remove_all(other_fs);
}

// With separate roots, a failed data move leaves the scales where they were and leaves the stored
// paths unrewritten. The config folder still moves on its own, so the new preferences file holds
// the original text.
TEST(Migration, SeparateHomesFailedDataMoveKeepsThePreferences) {
    TempHome home;
    std::string pattern = "/dev/shm/harmel-migration-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path other_fs = pattern;
    fs::path config = home.root() / "config", data = home.root() / "data";
    fs::path legacy_data = data / "velto/harmel";
    write_file(legacy_data / "scales/a.scl", "scale");
    save_legacy_preferences(config / "velto/harmel/preferences.json", legacy_data / "scales",
                            {"user:" + (legacy_data / "scales/a.scl").string()});
    std::string before = read_file(config / "velto/harmel/preferences.json");
    fs::create_directories(data);
    fs::create_directory_symlink(other_fs, data / "veltoaudio");

    harmel::migration::migrate(config, data);

    // The data stays and the paths are not rewritten; the config folder still moves on its own.
    EXPECT_TRUE(fs::exists(legacy_data / "scales/a.scl"));
    EXPECT_FALSE(fs::exists(other_fs / "harmel"));
    EXPECT_EQ(read_file(config / "veltoaudio/harmel/preferences.json"), before);
    fs::remove_all(other_fs);
}

// move_dir returns false for a missing source, both for a fresh target and for the existing root
// folder. migrate_user_storage takes its roots from the environment that TempHome sets, so
// root/data/velto moves to root/data/veltoaudio.
TEST(Migration, MoveDirAndOncePerProcess) {
    TempHome home;
    EXPECT_FALSE(harmel::migration::move_dir(home.root() / "absent", home.root() / "target"));
    EXPECT_FALSE(harmel::migration::move_dir(home.root() / "absent", "/"));
    write_file(home.root() / "data/velto/harmel/scales/a.scl", "scale");

    harmel::migration::migrate_user_storage();
    EXPECT_TRUE(fs::exists(home.root() / "data/veltoaudio/harmel/scales/a.scl"));

    // Later calls in the same process do nothing.
    write_file(home.root() / "config/velto/harmel/preferences.json", "late");
    harmel::migration::migrate_user_storage();
    // The late legacy file is still in the old place because the second call did no work.
    EXPECT_TRUE(fs::exists(home.root() / "config/velto/harmel/preferences.json"));
}
