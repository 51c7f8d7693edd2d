/*
 * Exercises Library::import, which copies a picked .scl file, and a same-stem mapping beside it,
 * into a target folder, validates it and returns the copy's "user:" id. ImportFolders gives each
 * test a fresh temp home, a pick folder, a target folder not yet created and a factory-only
 * library. The tests cover creating nested target folders, refusing bad input without writing
 * anything, numbering around taken names, and importing files already inside the target.
 */
#include <gtest/gtest.h>

#include "library/library.hpp"
#include "library_fixture.hpp"

namespace fs = std::filesystem;
using harmel::library::Library;
using harmel_test::edo_text;
using harmel_test::read_file;
using harmel_test::TempHome;
using harmel_test::user_id;
using harmel_test::write_file;

namespace {

// Members initialise in declaration order, so home exists before the two paths are built from its
// root.
struct ImportFolders {
    TempHome home;
    fs::path picked = home.root() / "downloads";
    fs::path folder = home.root() / "scales";
    Library library = Library::factory();
};

// Sorted so comparisons do not depend on directory iteration order.
std::vector<std::string> folder_listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Import, CopiesValidatesAndReturnsTheNewId) {
    ImportFolders f;
    write_file(f.picked / "Just.scl", edo_text(12, "Just"));
    // The target "new/deep" does not exist yet; import creates the nested folders before copying.
    auto id = f.library.import(f.picked / "Just.scl", f.folder / "new/deep");
    ASSERT_TRUE(id) << id.error();
    fs::path copied = f.folder / "new/deep/Just.scl";
    EXPECT_EQ(*id, user_id(copied));
    EXPECT_EQ(read_file(copied), edo_text(12, "Just"));
    auto loaded = f.library.load_prepared(*id);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->preset().display_name, "Just");
}

TEST(Import, RefusesWithoutWriting) {
    ImportFolders f;
    write_file(f.picked / "scale.txt", edo_text(12));
    write_file(f.picked / "bad.scl", "! bad\nBad\nnot a number\n");
    write_file(f.picked / "mapped.scl", edo_text(12));
    write_file(f.picked / "mapped.kbm", "! broken mapping\n12\n");
    std::string large = "! big\nBig\n1\n2/1\n";
    // 1048577 bytes is one past 1 MiB (1048576), the smallest size that must be refused.
    large.resize(1048577, ' ');
    write_file(f.picked / "large.scl", large);

    auto not_scl = f.library.import(f.picked / "scale.txt", f.folder);
    ASSERT_FALSE(not_scl);
    EXPECT_EQ(not_scl.error(), "Choose a .scl or .tun file");
    auto missing = f.library.import(f.picked / "absent.scl", f.folder);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    auto too_large = f.library.import(f.picked / "large.scl", f.folder);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error(), "Tuning file exceeds 1 MiB");
    // Validation errors (of the scale, or of its mapping companion) come back as they are.
    struct Invalid {
        const char* name;
        const char* error;
    };
    const Invalid invalid_cases[] = {
        {"bad.scl", "Invalid SCL/KBM size"},
        {"mapped.scl", "Incomplete KBM stream. Only able to read 2 lines. Read up to first midi note."},
    };
    for (const auto& c : invalid_cases) {
        auto invalid = f.library.import(f.picked / c.name, f.folder);
        ASSERT_FALSE(invalid) << c.name;
        EXPECT_EQ(invalid.error(), c.error) << c.name;
    }
    // No partial copy is left behind and the library keeps only its 49 factory entries.
    EXPECT_TRUE(folder_listing(f.folder).empty());
    EXPECT_EQ(f.library.entries().size(), 49u);
}

TEST(Import, NumbersTakenNamesAndCopiesTheMapping) {
    ImportFolders f;
    // Just.scl holds the bare name and Just-1.kbm holds suffix 1, so suffix 1 is skipped even
    // though Just-1.scl is free. The copy lands at Just-2.
    write_file(f.folder / "Just.scl", edo_text(12));
    write_file(f.folder / "Just-1.kbm", harmel_test::plain_kbm());
    write_file(f.picked / "Just.scl", edo_text(12, "Picked"));
    // The picked mapping has an upper-case extension yet is still found, and is copied as
    // Just-2.kbm.
    write_file(f.picked / "Just.KBM", harmel_test::plain_kbm());

    auto id = f.library.import(f.picked / "Just.scl", f.folder);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, user_id(f.folder / "Just-2.scl"));
    EXPECT_EQ(read_file(f.folder / "Just-2.kbm"), harmel_test::plain_kbm());
    EXPECT_EQ(folder_listing(f.folder), (std::vector<std::string>{"Just-1.kbm", "Just-2.kbm", "Just-2.scl", "Just.scl"}));
    auto loaded = f.library.load_prepared(*id);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->preset().kbm_text, harmel_test::plain_kbm());

    // Upper-case names are kept as they are.
    write_file(f.picked / "SCALE.SCL", edo_text(5));
    auto upper = f.library.import(f.picked / "SCALE.SCL", f.folder);
    ASSERT_TRUE(upper) << upper.error();
    EXPECT_EQ(*upper, user_id(f.folder / "SCALE.SCL"));
}

// A file already at the target's top level is not copied; its own id comes back. The count rises
// to 51 because the scan also lists sub/here.scl: 49 + 2.
TEST(Import, FilesAlreadyInTheFolder) {
    ImportFolders f;
    write_file(f.folder / "here.scl", edo_text(12));
    write_file(f.folder / "sub/here.scl", edo_text(7));
    auto same = f.library.import(f.folder / "here.scl", f.folder);
    ASSERT_TRUE(same) << same.error();
    EXPECT_EQ(*same, user_id(f.folder / "here.scl"));
    EXPECT_EQ(f.library.entries().size(), 51u);

    // A file from a subfolder is copied to the top level; here.scl is taken, so it becomes
    // here-1.scl with the subfolder's 7-note text.
    auto from_sub = f.library.import(f.folder / "sub/here.scl", f.folder);
    ASSERT_TRUE(from_sub) << from_sub.error();
    EXPECT_EQ(*from_sub, user_id(f.folder / "here-1.scl"));
    EXPECT_EQ(read_file(f.folder / "here-1.scl"), edo_text(7));
    EXPECT_TRUE(f.library.load_prepared(*from_sub));
}
