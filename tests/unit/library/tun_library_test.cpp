/*
 * Tests Library handling of AnaMark .tun files beside Scala .scl and .kbm files. It covers listing
 * during rescan, loading into a prepared scale that matches the tun reader's 128 frequencies,
 * error texts for bad files, import under a free name, and a round trip of every factory scale
 * through .tun and Scala exports. Frequencies are mostly compared by ratio within 1e-9, while the
 * Scala export is compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <harmel_core/interchange.hpp>

#include "library/factory.hpp"
#include "library/library.hpp"
#include "library_fixture.hpp"

namespace fs = std::filesystem;
namespace tun = velto_tuning::tun;
using harmel::library::Library;
using harmel_test::edo_text;
using harmel_test::read_file;
using harmel_test::TempHome;
using harmel_test::user_id;
using harmel_test::write_file;

namespace {

// The text uses CRLF line endings, so the reader must accept them.
const std::string MEANTONE_TUN = "[Scale Begin]\r\n[Info]\r\nName = \"Quarter-comma meantone\"\r\n"
                                 "[Exact Tuning]\r\nnote 0 = 0\r\nnote 1 = 76.049\r\nnote 2 = 193.157\r\n"
                                 "note 3 = 310.265\r\nnote 4 = 386.314\r\nnote 5 = 503.422\r\nnote 6 = 579.471\r\n"
                                 "note 7 = 696.578\r\nnote 8 = 772.627\r\nnote 9 = 889.735\r\nnote 10 = 1006.843\r\n"
                                 "note 11 = 1082.892\r\nnote 12 = 1200\r\n[Scale End]\r\n";

// Keeps library order and skips factory entries, so only user files enter the expectation.
std::vector<std::string> user_ids(const Library& library) {
    std::vector<std::string> out;
    for (const auto& entry : library.entries()) {
        if (!entry.is_factory()) out.push_back(entry.id);
    }
    return out;
}

// A ratio test gives the same relative tolerance at every pitch. At 100 Hz, a 1e-9 ratio allows
// about 1e-7 Hz.
void expect_same_frequencies(const std::array<double, 128>& actual, const std::array<double, 128>& expected) {
    for (std::size_t n = 0; n < 128; ++n) EXPECT_NEAR(actual[n] / expected[n], 1.0, 1e-9) << "note " << n;
}

} // namespace

// rescan lists .scl and .tun files of either case, including those in subfolders, and ignores
// .tuning. A broken .tun still gets an entry, and its error appears only on load. The listed order
// matches the byte order of the paths, where "H" sorts before "a".
TEST(TunLibrary, MixedFolderListsSearchesAndLoadsBothFormats) {
    TempHome home;
    const fs::path folder = home.root() / "scales";
    write_file(folder / "a.scl", edo_text(12));
    write_file(folder / "a.kbm", harmel_test::plain_kbm());
    write_file(folder / "a.tun", MEANTONE_TUN); // never paired with a.kbm
    write_file(folder / "Historic/mean.TUN", MEANTONE_TUN);
    write_file(folder / "broken.tun", "[Tuning]\nnote 1 = one hundred\n");
    write_file(folder / "notes.tuning", MEANTONE_TUN);

    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));
    EXPECT_EQ(user_ids(library), (std::vector<std::string>{user_id(folder / "Historic/mean.TUN"),
                                                           user_id(folder / "a.scl"), user_id(folder / "a.tun"),
                                                           user_id(folder / "broken.tun")}));
    const auto& entries = library.entries();
    // The 49 factory entries come first, so index 49 is mean.TUN and 51 is a.tun. a.tun takes no
    // kbm_path from the a.kbm beside it and holds a single stamp.
    const auto& mean = entries[49];
    EXPECT_EQ(mean.name, "mean");
    EXPECT_EQ(mean.category, "User/Historic");
    EXPECT_FALSE(entries[51].kbm_path);
    EXPECT_EQ(entries[51].stamps.size(), 1u);

    // The count is taken before loading, to show that loading makes the name inside the file
    // searchable.
    const std::size_t found_before = library.search("quarter-comma").size();
    auto loaded = library.load_prepared(mean.id);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->preset().display_name, "Quarter-comma meantone");
    EXPECT_EQ(loaded->preset().source_id, mean.id);
    EXPECT_EQ(loaded->preset().category, "User/Historic");
    EXPECT_EQ(loaded->prepared().degree_count, 12u);
    // The expected notes come straight from the tun reader, so load_prepared must reproduce all
    // 128 of them.
    const auto tuning = tun::read(MEANTONE_TUN, "mean.TUN");
    std::array<double, 128> written{};
    for (std::size_t n = 0; n < 128; ++n) written[n] = tuning->frequency(n);
    expect_same_frequencies(harmel_core::interchange::source_frequencies(loaded->prepared()), written);

    // The name inside the file is searchable once the scale has been loaded, as a .scl description is.
    EXPECT_EQ(library.search("quarter-comma").size(), found_before + 1);

    auto broken = library.load_prepared(user_id(folder / "broken.tun"));
    ASSERT_FALSE(broken);
    // The error names the file, the line and the offending text. cached_error later returns the
    // same message.
    EXPECT_EQ(broken.error(), "broken.tun, line 2: note 1 needs a whole number of cents, not 'one hundred'");
    EXPECT_EQ(library.cached_error(user_id(folder / "broken.tun")), broken.error());
}

TEST(TunLibrary, TooLargeOrNotUtf8IsRefusedAsScalaFilesAre) {
    TempHome home;
    const fs::path folder = home.root() / "scales";
    std::string large = MEANTONE_TUN;
    // 1048577 bytes is one byte over 1 MiB. The padding keeps the file otherwise readable, so only
    // the size limit refuses it.
    large.resize(1048577, ';');
    write_file(folder / "large.tun", large);
    write_file(folder / "latin1.tun", "[Info]\nName = \"caf\xE9\"\n[Tuning]\n");
    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));
    EXPECT_EQ(library.load_prepared(user_id(folder / "large.tun")).error(), "Tuning file exceeds 1 MiB");
    EXPECT_EQ(library.load_prepared(user_id(folder / "latin1.tun")).error(), "stream did not contain valid UTF-8");
}

// Mean.TUN is taken, so the copy gets the -1 suffix with a lower-case .tun. Mean-1.kbm does not
// block that name. The picked .kbm is not copied, and no .scl is written.
TEST(TunLibrary, ImportCopiesATunFileUnderAFreeName) {
    TempHome home;
    const fs::path picked = home.root() / "downloads";
    const fs::path folder = home.root() / "scales";
    write_file(picked / "Mean.TUN", MEANTONE_TUN);
    write_file(picked / "Mean.kbm", "! not copied with a .tun\n");
    write_file(folder / "Mean.TUN", "taken");
    write_file(folder / "Mean-1.kbm", "a .kbm does not take a .tun name");
    Library library = Library::factory();

    auto id = library.import(picked / "Mean.TUN", folder);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, user_id(folder / "Mean-1.tun"));
    EXPECT_EQ(read_file(folder / "Mean-1.tun"), MEANTONE_TUN);
    EXPECT_FALSE(fs::exists(folder / "Mean-1.scl"));
    auto loaded = library.load_prepared(*id);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->preset().display_name, "Quarter-comma meantone");
}

// Import reads and prepares the file before writing anything. A parse error and a failure found
// only while preparing both leave the folder empty.
TEST(TunLibrary, ImportRefusesABrokenTunWithoutWriting) {
    TempHome home;
    const fs::path picked = home.root() / "downloads";
    const fs::path folder = home.root() / "scales";
    write_file(picked / "bad.tun", "[Exact Tuning]\nBaseFreq = 440 Hz\n");
    // Reads well, but note 127 lies so far above note 69 that it overflows once note 69 is pinned.
    write_file(picked / "wide.tun", "[Exact Tuning]\nBaseFreq = 1e-300\nnote 69 = 6900\nnote 127 = 1224000\n");
    Library library = Library::factory();
    auto bad = library.import(picked / "bad.tun", folder);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "bad.tun, line 2: BaseFreq must be a positive number of hertz, not '440 Hz'");
    auto wide = library.import(picked / "wide.tun", folder);
    ASSERT_FALSE(wide);
    // Only the file-name prefix is checked; the rest of the message comes from the prepare step.
    EXPECT_EQ(wide.error().substr(0, 10), "wide.tun: ") << wide.error();
    EXPECT_TRUE(fs::is_empty(folder));
}

// Every factory scale leaves as .tun and as .scl/.kbm and comes back with the same 128 notes.
TEST(TunRoundTrip, EveryFactoryScale) {
    // The factory holds 49 records. Each is exported as .tun, read back by name and by 128
    // frequencies, turned into a preset and prepared again, and finally exported as .scl/.kbm.
    const auto records = harmel::factory::records();
    ASSERT_EQ(records.size(), 49u);
    for (const auto& record : records) {
        SCOPED_TRACE(record.preset.display_name);
        const auto scale = harmel_core::ValidatedScale::create(record.preset);
        ASSERT_TRUE(scale) << scale.error();
        const auto original = harmel_core::interchange::source_frequencies(scale->prepared());

        const std::string text = harmel_core::interchange::tun_text(*scale);
        const auto tuning = tun::read(text, "export.tun");
        ASSERT_TRUE(tuning) << tuning.error();
        EXPECT_EQ(tuning->name, record.preset.display_name);
        std::array<double, 128> written{};
        for (std::size_t n = 0; n < 128; ++n) written[n] = tuning->frequency(n);
        expect_same_frequencies(written, original);

        const auto preset = harmel_core::interchange::preset_from_tun(text, "export.tun");
        ASSERT_TRUE(preset) << preset.error();
        const auto reread = preset->prepare();
        ASSERT_TRUE(reread) << reread.error();
        expect_same_frequencies(harmel_core::interchange::source_frequencies(*reread), original);

        const auto files = harmel_core::interchange::scala_files(scale->preset());
        const auto scala = velto_tuning::prepare(files.scl, files.kbm);
        ASSERT_TRUE(scala) << scala.error();
        // The Scala route must give exactly equal frequencies and reference, unlike the ratio
        // checks above.
        EXPECT_EQ(scala->frequencies, scale->prepared().frequencies);
        EXPECT_EQ(scala->reference_frequency, scale->prepared().reference_frequency);
    }
}
