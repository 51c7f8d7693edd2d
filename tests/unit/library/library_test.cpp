/*
 * Covers the Library from rescanning a user folder through loading, outcome caching, the batched
 * background check, search and copy-on-write sharing, plus the read_text, description_line and
 * lowercase helpers. Each test writes files under a fresh TempHome, starts from Library::factory()
 * and rescans, so user entries follow the 49 factory ones. User ids use the resolved root. A load
 * caches its outcome, success or error, and a later rescan drops it once the file's stamps change.
 * touch_later moves a modification time 5 seconds ahead, so the stamp changes without rewriting
 * the file.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include <velto_plugin/user_storage.hpp>

#include "library/library.hpp"
#include "library_fixture.hpp"
#include "library/library_text.hpp"

namespace fs = std::filesystem;
using harmel::library::Library;
using harmel_test::edo_text;
using harmel_test::TempHome;
using harmel_test::user_id;
using harmel_test::write_file;

namespace {

// Keeps library order and skips factory entries; the pointers refer into the library's own
// entries.
std::vector<const harmel::library::Entry*> user_entries(const Library& library) {
    std::vector<const harmel::library::Entry*> out;
    for (const auto& entry : library.entries()) {
        if (!entry.is_factory()) out.push_back(&entry);
    }
    return out;
}

std::vector<std::string> ids(const std::vector<const harmel::library::Entry*>& entries) {
    std::vector<std::string> out;
    for (const auto* entry : entries) out.push_back(entry->id);
    return out;
}

// Rewrites only the timestamp, so a rescan sees a new stamp while size and content stay the same.
void touch_later(const fs::path& path) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
}

} // namespace

TEST(LibraryRescan, PairsMappingsAndNamesCategories) {
    TempHome home;
    fs::path folder = home.root() / "scales";
    write_file(folder / "a.scl", edo_text(12));
    write_file(folder / "a.kbm", harmel_test::plain_kbm());
    write_file(folder / "b.SCL", edo_text(7));
    write_file(folder / "sub/deeper/x.scl", edo_text(5));
    write_file(folder / "sub/c.KBM", harmel_test::plain_kbm());
    write_file(folder / "sub/c.kbm", harmel_test::plain_kbm());
    write_file(folder / "sub/c.scl", edo_text(5));
    // A file named only ".scl" and a .txt file are both expected to be skipped, giving four user
    // entries.
    write_file(folder / ".scl", edo_text(5));
    write_file(folder / "notes.txt", "not a scale");

    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));
    // User entries are a, b.SCL (extension matched regardless of case), sub/c and sub/deeper/x.
    ASSERT_EQ(library.entries().size(), 49u + 4u);
    // Index 48 is the last factory entry, so user entries start only after all 49.
    EXPECT_TRUE(library.entries()[48].is_factory());

    auto users = user_entries(library);
    EXPECT_EQ(ids(users), (std::vector<std::string>{user_id(folder / "a.scl"), user_id(folder / "b.SCL"),
                                                    user_id(folder / "sub/c.scl"),
                                                    user_id(folder / "sub/deeper/x.scl")}));
    EXPECT_EQ(users[0]->name, "a");
    EXPECT_EQ(users[0]->category, "User");
    EXPECT_EQ(users[0]->kbm_path, folder / "a.kbm");
    // Stamps cover the scale and its paired mapping; a stamp's size is the file's byte count.
    EXPECT_EQ(users[0]->stamps.size(), 2u);
    EXPECT_EQ(users[0]->stamps[0].size, edo_text(12).size());
    EXPECT_FALSE(users[1]->kbm_path.has_value());
    EXPECT_EQ(users[1]->stamps.size(), 1u);
    // Of c.KBM and c.kbm the first in byte order is paired.
    EXPECT_EQ(users[2]->kbm_path, folder / "sub/c.KBM");
    // The category is "User" followed by the folder path relative to the scanned root.
    EXPECT_EQ(users[2]->category, "User/sub");
    EXPECT_EQ(users[3]->category, "User/sub/deeper");
    EXPECT_EQ(users[3]->name, "x");
}

// Links inside the root are skipped, whether to a folder or a file, but a root given through a
// link is resolved. The one id therefore uses the real path.
TEST(LibraryRescan, IgnoresSymbolicLinksAndResolvesTheRoot) {
    TempHome home;
    fs::path real = home.root() / "real";
    write_file(real / "inside.scl", edo_text(12));
    write_file(home.root() / "elsewhere/outside.scl", edo_text(12));
    fs::create_directory_symlink(home.root() / "elsewhere", real / "linked-folder");
    fs::create_symlink(home.root() / "elsewhere/outside.scl", real / "linked.scl");
    fs::create_directory_symlink(real, home.root() / "alias");

    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(home.root() / "alias"));
    EXPECT_EQ(ids(user_entries(library)), std::vector<std::string>{user_id(real / "inside.scl")});
}

TEST(LibraryRescan, MissingFolderKeepsPreviousEntries) {
    TempHome home;
    fs::path folder = home.root() / "scales";
    write_file(folder / "a.scl", edo_text(12));
    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));
    auto missing = home.root() / "nowhere";
    auto result = library.rescan(missing);
    ASSERT_FALSE(result);
    // The error is the path, ": " and the OS message. The failed rescan leaves the previous
    // entries in place.
    EXPECT_EQ(result.error(), missing.string() + ": No such file or directory (os error 2)");
    EXPECT_EQ(user_entries(library).size(), 1u);
}

TEST(LibraryLoad, CachesPerFileVersion) {
    TempHome home;
    fs::path folder = home.root() / "scales";
    // A comment line and a padded description come first, then edo_text's pitch lines from "100."
    // on. This checks the trimmed description and the file-stem display name separately.
    write_file(folder / "a.scl", "! comment line\n   My scale  \n12\n" + edo_text(12).substr(edo_text(12).find("100.")));
    write_file(folder / "b.scl", edo_text(7));
    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));
    std::string a = user_id(folder / "a.scl");

    auto first = library.load_prepared(a);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->preset().description, "My scale");
    EXPECT_EQ(first->preset().display_name, "a");
    EXPECT_EQ(first->preset().category, "User");
    EXPECT_EQ(first->preset().source, (folder / "a.scl").string());
    EXPECT_EQ(first->preset().source_id, a);
    EXPECT_EQ(first->prepared().degree_count, 12u);
    // A second load hands back the same cached object, not a new parse.
    EXPECT_TRUE(library.load_prepared(a)->same_handle(*first));

    // An unchanged rescan keeps the outcome; a new modification time evicts it.
    ASSERT_TRUE(library.rescan(folder));
    EXPECT_TRUE(library.load_prepared(a)->same_handle(*first));
    touch_later(folder / "a.scl");
    ASSERT_TRUE(library.rescan(folder));
    auto reloaded = library.load_prepared(a);
    ASSERT_TRUE(reloaded);
    EXPECT_FALSE(reloaded->same_handle(*first));

    // Gaining a mapping evicts it too.
    write_file(folder / "a.kbm", harmel_test::plain_kbm());
    ASSERT_TRUE(library.rescan(folder));
    auto paired = library.load_prepared(a);
    ASSERT_TRUE(paired);
    EXPECT_FALSE(paired->same_handle(*reloaded));
    EXPECT_EQ(paired->preset().kbm_text, harmel_test::plain_kbm());

    // Factory outcomes survive every rescan.
    auto factory = library.load_prepared("factory:12edo");
    ASSERT_TRUE(factory);
    ASSERT_TRUE(library.rescan(folder));
    EXPECT_TRUE(library.load_prepared("factory:12edo")->same_handle(*factory));

    // After the file is gone and rescanned, the entry's cached outcome goes with it, so no stale
    // error remains.
    fs::remove(folder / "b.scl");
    ASSERT_TRUE(library.rescan(folder));
    auto gone = library.load_prepared(user_id(folder / "b.scl"));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "Scale is no longer in this library; rescan");
    EXPECT_EQ(library.cached_error(user_id(folder / "b.scl")), std::nullopt);
}

// Each bad file fails only its own load, never the rescan. vanishing.scl is deleted after the
// rescan, so its entry exists but reading fails with a path-prefixed OS error. exact.scl at
// exactly 1048576 bytes is accepted.
TEST(LibraryLoad, BadFilesAreCachedErrorsAndNeverStopARescan) {
    TempHome home;
    fs::path folder = home.root() / "scales";
    std::string large = "! too large\nBig\n1\n2/1\n";
    large.resize(1048577, ' ');
    std::string exact = "! exactly\nExact\n1\n2/1\n";
    exact.resize(1048576, ' ');
    write_file(folder / "large.scl", large);
    write_file(folder / "exact.scl", exact);
    write_file(folder / "latin1.scl", "! caf\xE9\nBad\n1\n2/1\n");
    write_file(folder / "broken.scl", "! broken\nBroken\nnot a count\n");
    write_file(folder / "vanishing.scl", edo_text(12));
    write_file(folder / "ok.scl", edo_text(12));
    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));
    ASSERT_EQ(user_entries(library).size(), 6u);
    fs::remove(folder / "vanishing.scl");

    struct Case {
        const char* file;
        std::string error;
    };
    const Case cases[] = {
        {"large.scl", "Tuning file exceeds 1 MiB"},
        {"latin1.scl", "stream did not contain valid UTF-8"},
        {"vanishing.scl", (folder / "vanishing.scl").string() + ": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        std::string id = user_id(folder / c.file);
        // Nothing is cached before the first load; the load stores the error it returns.
        EXPECT_EQ(library.cached_error(id), std::nullopt);
        auto loaded = library.load_prepared(id);
        ASSERT_FALSE(loaded) << c.file;
        EXPECT_EQ(loaded.error(), c.error) << c.file;
        EXPECT_EQ(library.cached_error(id), c.error) << c.file;
    }
    auto broken = library.load_prepared(user_id(folder / "broken.scl"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(library.cached_error(user_id(folder / "broken.scl")), broken.error());
    EXPECT_TRUE(library.load_prepared(user_id(folder / "exact.scl"))) << "exactly 1 MiB is accepted";
    EXPECT_TRUE(library.load_prepared(user_id(folder / "ok.scl")));

    // The cached error is reported again without reading the file: replace it with a good scale of the
    // same size and time, and the error stays until a rescan sees a change.
    auto time = fs::last_write_time(folder / "large.scl");
    std::string fixed = edo_text(12);
    fixed.resize(large.size(), ' ');
    write_file(folder / "large.scl", fixed);
    fs::last_write_time(folder / "large.scl", time);
    EXPECT_EQ(library.load_prepared(user_id(folder / "large.scl")).error(), "Tuning file exceeds 1 MiB");
    ASSERT_TRUE(library.rescan(folder));
    EXPECT_EQ(library.cached_error(user_id(folder / "large.scl")), "Tuning file exceeds 1 MiB");
    touch_later(folder / "large.scl");
    ASSERT_TRUE(library.rescan(folder));
    EXPECT_EQ(library.cached_error(user_id(folder / "large.scl")), std::nullopt);
}

// The background check reads user files as loading does, in library order and in batches, reports the
// failures without storing anything, and skips entries that already have an outcome.
TEST(LibraryCheck, ReportsWhatLoadingWouldInBatchesAndStoresNothing) {
    // e-loaded.scl is loaded first so it already has an outcome; the check must skip it, leaving
    // five of the six files.
    TempHome home;
    fs::path folder = home.root() / "scales";
    std::string large = "! too large\nBig\n1\n2/1\n";
    large.resize(1048577, ' ');
    write_file(folder / "a-broken.scl", "! broken\nBroken\nnot a count\n");
    write_file(folder / "b-fine.scl", "! fine\nUnusual words here\n1\n2/1\n");
    write_file(folder / "c-large.scl", large);
    write_file(folder / "d-latin1.scl", "! caf\xE9\nBad\n1\n2/1\n");
    write_file(folder / "e-loaded.scl", "! loaded first\nLoaded\nnot a count\n");
    write_file(folder / "f-fine.scl", edo_text(19));
    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));
    const std::string loaded_first = user_id(folder / "e-loaded.scl");
    ASSERT_FALSE(library.load_prepared(loaded_first));

    // A zero budget checks one entry per batch; each batch resumes after the previous one.
    std::vector<harmel::library::CheckFailure> failures;
    std::vector<std::size_t> checked;
    std::string after;
    for (int batch = 0; batch < 10; ++batch) {
        // With a zero budget each call checks exactly one entry. resume_after names the last one
        // checked, and the next call starts after it.
        const auto result = library.check_user_entries(after, std::chrono::nanoseconds(0));
        checked.push_back(result.checked);
        failures.insert(failures.end(), result.failures.begin(), result.failures.end());
        // An empty resume_after means the list is done; the cap of 10 batches only keeps a broken
        // resume from looping forever.
        if (!result.resume_after) break;
        after = *result.resume_after;
    }
    EXPECT_EQ(checked, (std::vector<std::size_t>{1, 1, 1, 1, 1}))
        << "six files, the one loaded before skipped";
    std::vector<std::string> failed;
    for (const auto& failure : failures)
        failed.push_back(failure.id);
    EXPECT_EQ(failed,
              (std::vector<std::string>{user_id(folder / "a-broken.scl"), user_id(folder / "c-large.scl"),
                                        user_id(folder / "d-latin1.scl")}));
    // Nothing was stored: no error yet, and the fine scale's description is not searchable.
    for (const auto& failure : failures)
        EXPECT_EQ(library.cached_error(failure.id), std::nullopt);
    // The check stores no description either, so text inside a checked file stays out of search.
    EXPECT_TRUE(library.search("unusual").empty());

    // With a generous budget one batch does it all; the failures are the errors loading gives.
    const auto whole = library.check_user_entries("", std::chrono::seconds(10));
    EXPECT_EQ(whole.failures, failures);
    EXPECT_FALSE(whole.resume_after.has_value());
    // remember_errors stores the check's failures; each must equal what a fresh library's load
    // reports for the same file.
    library.remember_errors(failures);
    for (const auto& failure : failures) {
        EXPECT_EQ(library.cached_error(failure.id), failure.error);
        Library fresh = Library::factory();
        ASSERT_TRUE(fresh.rescan(folder));
        EXPECT_EQ(fresh.load_prepared(failure.id).error(), failure.error) << failure.id;
    }
    EXPECT_EQ(library.cached_error(user_id(folder / "c-large.scl")), "Tuning file exceeds 1 MiB");
    // An outcome that a load stored first is kept.
    library.remember_errors({{loaded_first, "other text"}});
    EXPECT_NE(library.cached_error(loaded_first), "other text");
}

TEST(ReadText, LimitsAndErrors) {
    TempHome home;
    write_file(home.root() / "fine.scl", "caf\xC3\xA9");
    EXPECT_EQ(harmel::library::read_text(home.root() / "fine.scl"), "caf\xC3\xA9");
    auto folder = harmel::library::read_text(home.root());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
    // A file cut at the limit inside a character is too large, not badly encoded.
    std::string cut(1048576, 'a');
    cut += "\xC3\xA9";
    write_file(home.root() / "cut.scl", cut);
    EXPECT_EQ(harmel::library::read_text(home.root() / "cut.scl").error(), "Tuning file exceeds 1 MiB");
}

TEST(LibrarySearch, MatchesEveryWordInLibraryOrder) {
    TempHome home;
    fs::path folder = home.root() / "scales";
    write_file(folder / "Bohlen/Variants/bp-mine.scl", edo_text(13, "Described later"));
    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));

    // Surrounding and inner whitespace is dropped and case ignored; every word must match
    // somewhere in the entry, here only the Bohlen-Pierce record.
    auto found = library.search("  BOHLEN \t tritave  ");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->id, "factory:13ed3");

    // An empty or blank query matches every entry.
    EXPECT_EQ(library.search("").size(), library.entries().size());
    EXPECT_EQ(library.search("   ").size(), library.entries().size());
    // Ids are not searched; the category "Factory/..." is.
    EXPECT_TRUE(library.search("factory:").empty());
    auto factory_word = library.search("factory");
    EXPECT_EQ(factory_word.size(), 49u);
    EXPECT_TRUE(std::all_of(factory_word.begin(), factory_word.end(), [](auto* e) { return e->is_factory(); }));

    // The user entry is found by its folder and path, and by its description once loaded.
    EXPECT_EQ(library.search("variants").size(), 1u);
    EXPECT_EQ(library.search("bp-mine.scl").size(), 1u);
    EXPECT_TRUE(library.search("described").empty());
    // The id is built from the canonical folder because the rescan resolves the root.
    const std::string found_later_id = user_id(fs::canonical(folder) / "Bohlen/Variants/bp-mine.scl");
    ASSERT_TRUE(library.load_prepared(found_later_id));
    EXPECT_EQ(library.search("DESCRIBED later").size(), 1u);
    // The loaded description follows its entry when a new file moves it down the list, and goes
    // with the cached outcome when the file changes.
    write_file(folder / "Bohlen/Variants/aa.scl", edo_text(5));
    ASSERT_TRUE(library.rescan(folder));
    EXPECT_EQ(ids(library.search("described")), std::vector<std::string>{found_later_id});
    EXPECT_EQ(ids(Library(library).search("described")), std::vector<std::string>{found_later_id});
    // Changing the file changes its stamp, so the rescan drops the cached outcome together with
    // its searchable description.
    write_file(folder / "Bohlen/Variants/bp-mine.scl", edo_text(13, "Described later, changed"));
    ASSERT_TRUE(library.rescan(folder));
    EXPECT_TRUE(library.search("described").empty());

    // Unicode lowercasing of query and haystack.
    EXPECT_EQ(ids(library.search("BOHLEN-PIERCE · 13")), std::vector<std::string>{"factory:13ed3"});
    EXPECT_EQ(ids(library.search("soft circuit")), std::vector<std::string>{"factory:detune-soft-circuit"});
    EXPECT_TRUE(library.search("edo nothing-like-this").empty());
}

TEST(LibrarySearch, CapitalSigmaEndingAWordMatchesFinalSigma) {
    TempHome home;
    fs::path folder = home.root() / "scales";
    write_file(folder / "ΟΔΟΣ.scl", edo_text(12));
    Library library = Library::factory();
    ASSERT_TRUE(library.rescan(folder));
    // The name ΟΔΟΣ lowercases with a final sigma at its end, as each query form does, so all
    // three find the entry.
    const std::vector<std::string> expected{user_id(fs::canonical(folder) / "ΟΔΟΣ.scl")};
    for (const char* query : {"οδος", "ΟΔΟΣ", "Οδος"}) EXPECT_EQ(ids(library.search(query)), expected) << query;
}

TEST(LibrarySharing, CopyOnWriteAndConcurrentLoads) {
    TempHome home;
    fs::path folder = home.root() / "scales";
    write_file(folder / "a.scl", edo_text(12));
    auto shared = std::make_shared<const Library>(Library::factory());
    auto editor_view = shared;

    // shared has another owner, so make_exclusive copies; editor_view keeps the old 49-entry
    // library while the copy gains the user file.
    Library& exclusive = harmel::library::make_exclusive(shared);
    EXPECT_NE(&exclusive, editor_view.get());
    ASSERT_TRUE(exclusive.rescan(folder));
    EXPECT_EQ(editor_view->entries().size(), 49u);
    EXPECT_EQ(shared->entries().size(), 50u);

    editor_view.reset();
    const Library* before = shared.get();
    // With editor_view gone shared is the only owner, so the same object is returned without
    // copying.
    EXPECT_EQ(&harmel::library::make_exclusive(shared), before);

    // Loads, searches and error look-ups from several threads share the cache safely.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread owns a copy of the shared_ptr, keeping the library alive while it loads,
        // looks up errors and searches.
        threads.emplace_back([library = shared] {
            for (const auto& entry : library->entries()) {
                (void)library->load_prepared(entry.id);
                (void)library->cached_error(entry.id);
            }
            (void)library->search("edo");
        });
    }
    for (auto& thread : threads) thread.join();
    auto a = shared->load_prepared(user_id(fs::canonical(folder) / "a.scl"));
    ASSERT_TRUE(a);
    // After the concurrent loads, a later load by the preset's own source id still returns the one
    // cached handle.
    EXPECT_TRUE(shared->load_prepared(a->preset().source_id.value())->same_handle(*a));
}

TEST(DescriptionLine, FirstNonCommentLineTrimmed) {
    struct Case {
        const char* text;
        const char* description;
    };
    // CRLF endings are trimmed and an indented "!" still marks a comment. An empty line after the
    // comments is the description, so it yields "", as do all-comment and empty text.
    const Case cases[] = {
        {"! c\n   My scale  \n12\n", "My scale"},
        {"! c\r\nWindows\r\n1\r\n", "Windows"},
        {"  ! indented comment\nName\n", "Name"},
        {"! c\n\nName\n", ""},
        {"! only comments\n!\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(harmel::library::description_line(c.text), c.description) << c.text;
}

TEST(Lowercase, FullUnicodeMappings) {
    struct Case {
        const char* text;
        const char* lowered;
    };
    const Case cases[] = {
        {"ÉTUDE Ω", "étude ω"},
        {"ΟΔΟΣ", "οδος"},          // capital sigma ending a word: final sigma
        {"ΣΑΣ ΣΑΣ", "σας σας"},
        {"Σ", "σ"},                // no letter before it: not the end of a word
        {"ΟΔΟΣ.scl", "οδοσ.scl"},  // a full stop is looked through, and a letter follows
        {"ΑΣ' x", "ας' x"},
        {"İZMİR", "i\u0307zmi\u0307r"}, // dotted capital I keeps its dot
    };
    for (const auto& c : cases) EXPECT_EQ(harmel::library::lowercase(c.text), c.lowered) << c.text;
}
