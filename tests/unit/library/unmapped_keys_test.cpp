// A scale whose mapping leaves keys unmapped ("x" keys, a partial range) through the library: listed as
// valid, imported, exported and stored in a project with its "x" keys intact.

#include <gtest/gtest.h>

#include <harmel_core/interchange.hpp>
#include <harmel_core/state.hpp>

#include "library/export.hpp"
#include "library/library.hpp"
#include "library_fixture.hpp"

namespace fs = std::filesystem;
using harmel::library::Library;
using harmel_test::read_file;
using harmel_test::TempHome;
using harmel_test::user_id;
using harmel_test::write_file;

namespace {

const std::string SLENDRO = "! slendro.scl\nSlendro\n5\n240.0\n480.0\n720.0\n960.0\n2/1\n";
// The five notes on the black keys above middle C; the white keys are unmapped.
const std::string BLACK_KEYS =
    "! slendro.kbm\n12\n0\n127\n60\n61\n440.0\n5\nx\n0\nx\n1\nx\nx\n2\nx\n3\nx\n4\nx\n";

} // namespace

TEST(UnmappedKeys, ListedImportedExportedAndStoredWithTheirXKeys) {
    TempHome home;
    const fs::path folder = home.root() / "scales";
    const fs::path picked = home.root() / "picked";
    write_file(picked / "slendro.scl", SLENDRO);
    write_file(picked / "slendro.kbm", BLACK_KEYS);

    Library library = Library::factory();
    auto id = library.import(picked / "slendro.scl", folder);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(read_file(folder / "slendro.kbm"), BLACK_KEYS);
    ASSERT_TRUE(library.rescan(folder));
    auto scale = library.load_prepared(user_id(folder / "slendro.scl"));
    ASSERT_TRUE(scale) << scale.error();
    EXPECT_EQ(scale->preset().kbm_text, BLACK_KEYS);
    EXPECT_FALSE(scale->prepared().mapped[60]);
    EXPECT_TRUE(scale->prepared().mapped[61]);

    // .scl export writes the mapping as it is, "x" keys included.
    const fs::path out = home.root() / "out";
    ASSERT_TRUE(harmel::library::export_scale(*scale, out / "s.scl"));
    EXPECT_EQ(read_file(out / "s.kbm"), BLACK_KEYS);
    EXPECT_EQ(read_file(out / "s.scl"), SLENDRO);

    // .tun has no unmapped key: a white key carries the pitch it falls back to (the black key below).
    ASSERT_TRUE(harmel::library::export_scale(*scale, out / "s.tun"));
    const auto tuning = velto_tuning::tun::read(read_file(out / "s.tun"), "s.tun");
    ASSERT_TRUE(tuning) << tuning.error();
    EXPECT_NEAR(tuning->frequency(62), 440.0, 1e-6);
    EXPECT_NEAR(tuning->frequency(64), tuning->frequency(63), 1e-9);
    EXPECT_NEAR(tuning->frequency(63), 440.0 * std::exp2(0.2), 1e-6);

    // A project keeps the mapping text and prepares the same unmapped keys again.
    auto project = harmel_core::Project::default_project();
    ASSERT_TRUE(project.assign_prepared(0, *scale));
    const auto restored =
        harmel_core::ValidatedProject::create(*harmel_core::Project::from_json(project.to_json()));
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(restored->project.slots[0]->kbm_text, BLACK_KEYS);
    EXPECT_EQ(restored->scales[0]->prepared().mapped, scale->prepared().mapped);
}
