/*
 * Checks the embedded factory scale collection from several sides. The generator script must
 * reproduce both the embedded document and the resource file byte for byte. The parsed records
 * must carry the expected ids, pitches, favourites and lesson tags, and every entry must load
 * through the library. The listening lookup must find a record only for an unchanged preset, and
 * each of the two readers must demand only its own key. The anonymous helpers split scale text
 * into lines and find a record by its source id; the tests share nothing but the static factory
 * data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "library/factory.hpp"
#include "library/library.hpp"
#include "library/listening.hpp"
#include "temp_home.hpp"

namespace fs = std::filesystem;

namespace {

// Each line is the text up to the next '\n', without it. For "a\nb\n", start goes 0, 2, 4, giving
// {"a", "b"} with no trailing empty entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Finds a record by its preset source id; when the id is absent, a non-fatal failure naming that
// id is recorded.
const harmel::factory::FactoryRecord& record(const std::vector<harmel::factory::FactoryRecord>& records,
                                             std::string_view id) {
    auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.preset.source_id == id; });
    EXPECT_NE(it, records.end()) << id;
    return *it;
}

} // namespace

TEST(FactoryDocument, GeneratorReproducesTheEmbeddedDocument) {
    harmel_test::TempHome home;
    fs::path out = home.root() / "factory.json";
    // The output path is wrapped in single quotes so a temp path with spaces reaches the script as
    // one argument. HARMEL_SOURCE_DIR joins the neighbouring literals at compile time.
    std::string command = "python3 " HARMEL_SOURCE_DIR "/scripts/generate-factory.py --output '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string generated = harmel_test::read_file(out);
    // Both the embedded document and the checked-in resource must equal the fresh output, so
    // editing either one without regenerating fails here.
    EXPECT_EQ(generated, harmel::factory::document());
    EXPECT_EQ(generated, harmel_test::read_file(HARMEL_SOURCE_DIR "/plugins/harmel/resources/factory/factory.json"));
}

TEST(FactoryDocument, RecordsMatchTheCollection) {
    auto records = harmel::factory::records();
    // The first and last ids pin the collection's order, not only its size.
    ASSERT_EQ(records.size(), 49u);
    EXPECT_EQ(records.front().preset.source_id, "factory:5edo");
    EXPECT_EQ(records.back().preset.source_id, "factory:carlos-gamma");

    // SCL layout as split here: index 0 is the comment, 1 the description, 2 the note count, then
    // one pitch per line. So 13 ED3 gives 3 + 13 = 16 lines, the last being the 3/1 period in
    // cents, and the first step is 1901.955… / 13 = 146.304….
    auto ed3 = lines_of(record(records, "factory:13ed3").preset.scl_text);
    ASSERT_EQ(ed3.size(), 16u);
    EXPECT_EQ(ed3[0], "! Velto Harmel independently generated mathematical data. CC0-1.0.");
    EXPECT_EQ(ed3[1], "Bohlen-Pierce · 13 ED3");
    EXPECT_EQ(ed3[2], "13");
    EXPECT_EQ(ed3[3], "146.304230835799");
    EXPECT_EQ(ed3.back(), "1901.955000865387");

    // The factory 12 EDO is the same text as the built-in scale.
    EXPECT_EQ(record(records, "factory:12edo").preset.scl_text, harmel_core::twelve_edo().scl_text);
    // The octave is written as a full-precision cents value, not as 2/1.
    EXPECT_EQ(lines_of(record(records, "factory:12edo").preset.scl_text).back(), "1200.000000000000");

    // line indexes the lines_of result from 0, so 3 is the first pitch after the three header
    // lines.
    struct Pitch {
        const char* id;
        std::size_t line;
        const char* text;
    };
    const Pitch pitches[] = {
        {"factory:quarter-comma", 3, "117.107857668957"},
        {"factory:quarter-comma", 9, "696.578428466209"},
        {"factory:harmonics8", 4, "10/8"},
        {"factory:subharmonics", 10, "16/8"},
        {"factory:detune-oxide", 3, "76.000000000000"},
        {"factory:carlos-beta", 13, "701.800000000000"},
        {"factory:seven-five-four", 9, "386.313713864835"},
    };
    for (const auto& p : pitches) {
        auto lines = lines_of(record(records, p.id).preset.scl_text);
        // The bound is asserted before indexing, so a short scale fails with its id instead of
        // reading past the end.
        ASSERT_GT(lines.size(), p.line) << p.id;
        EXPECT_EQ(lines[p.line], p.text) << p.id;
    }

    std::vector<std::string> favourites;
    for (const auto& r : records) {
        // No factory record carries a keyboard mapping; the id is streamed so a failure names the
        // record.
        EXPECT_FALSE(r.preset.kbm_text.has_value()) << *r.preset.source_id;
        if (r.favorite) favourites.push_back(*r.preset.source_id);
    }
    // Favourites are collected in record order, so this list also checks their relative order in
    // the document.
    EXPECT_EQ(favourites, (std::vector<std::string>{"factory:7edo", "factory:19edo", "factory:22edo", "factory:31edo",
                                                    "factory:13ed3", "factory:quarter-comma",
                                                    "factory:detune-soft-circuit"}));
    EXPECT_EQ(record(records, "factory:13ed3").preset.aliases, (std::vector<std::string>{"bohlen", "pierce", "bp"}));
    EXPECT_EQ(record(records, "factory:ji-major").preset.description,
              "Pure major thirds and fifths in a diatonic palette.");
}

// Lesson order comes from tags, not from record order. A guide's last tag is its lesson key,
// directly after "listening-guide", and std::map sorts those keys as strings, so zero-padded
// numbers like "lesson:01" sort numerically.
TEST(FactoryDocument, LessonOrder) {
    std::map<std::string, std::string> lessons;
    for (const auto& r : harmel::factory::records()) {
        const auto& tags = r.preset.tags;
        if (std::find(tags.begin(), tags.end(), "listening-guide") == tags.end()) continue;
        ASSERT_GE(tags.size(), 2u);
        EXPECT_EQ(tags[tags.size() - 2], "listening-guide");
        // A repeated lesson tag would overwrite the earlier id and show up as a shorter order
        // list.
        lessons[tags.back()] = *r.preset.source_id;
    }
    std::vector<std::string> order;
    for (const auto& [tag, id] : lessons) order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{"factory:12edo", "factory:detune-soft-circuit", "factory:quarter-comma",
                                               "factory:19edo", "factory:31edo", "factory:22edo", "factory:7edo",
                                               "factory:13ed3"}));
    EXPECT_EQ(lessons.begin()->first, "lesson:01");
}

// Every factory entry must pass full preparation through the library, not just parse; the error
// text is streamed with the id.
TEST(FactoryDocument, EveryEntryValidates) {
    auto library = harmel::library::Library::factory();
    ASSERT_EQ(library.entries().size(), 49u);
    EXPECT_EQ(library.entries().front().category, "Factory/Equal Divisions/Octave");
    for (const auto& entry : library.entries()) {
        auto loaded = library.load_prepared(entry.id);
        ASSERT_TRUE(loaded) << entry.id << ": " << loaded.error();
    }
    auto ed3 = library.load_prepared("factory:13ed3");
    EXPECT_EQ(ed3->prepared().degree_count, 13u);
    // The period is a floating value, so it is compared with a tolerance.
    EXPECT_NEAR(ed3->prepared().period_ratio, 3.0, 1e-9);
}

TEST(Listening, FindsTheRecordOfAPreset) {
    ASSERT_EQ(harmel::listening::FACTORY->size(), 49u);
    // Index 4 is expected to be 12 EDO; the display-name assert on the next line catches a
    // reordering.
    auto twelve = harmel::library::Library::factory().entries()[4].preset.value();
    ASSERT_EQ(twelve.display_name, "12 EDO");
    const auto* found = harmel::listening::factory(twelve);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->listening_hint.starts_with("Hold a plain major chord."));

    // Without a source id the name decides: the built-in scale finds the same record.
    EXPECT_EQ(harmel::listening::factory(harmel_core::twelve_edo()), found);

    auto changed = twelve;
    // 16 is the length of "700.000000000000", so one pitch is replaced in place and the changed
    // text no longer matches.
    changed.scl_text.replace(changed.scl_text.find("700.000000000000"), 16, "702.000000000000");
    EXPECT_EQ(harmel::listening::factory(changed), nullptr);
    auto with_mapping = twelve;
    // An empty mapping string still counts as a mapping because the optional has a value, and that
    // alone rejects the match.
    with_mapping.kbm_text = "";
    EXPECT_EQ(harmel::listening::factory(with_mapping), nullptr);
    auto other_id = twelve;
    // Text identical to 12 EDO under another factory id is rejected, so the id must agree when
    // present.
    other_id.source_id = "factory:7edo";
    EXPECT_EQ(harmel::listening::factory(other_id), nullptr);
}

// Each reader demands only its own key: records need "favorite" and listening entries need
// "listening_hint", while either accepts the other's key being absent.
TEST(FactoryReaders, RequireTheirOwnKey) {
    const std::string without_favorite =
        R"([{"source_id": "factory:x", "display_name": "X", "scl_text": "!\nX\n1\n2/1\n", "listening_hint": ""}])";
    const std::string without_hint =
        R"([{"source_id": "factory:x", "display_name": "X", "scl_text": "!\nX\n1\n2/1\n", "favorite": true}])";
    auto records = harmel::factory::parse_records(without_favorite);
    ASSERT_FALSE(records);
    EXPECT_TRUE(records.error().starts_with("missing field `favorite`")) << records.error();
    EXPECT_TRUE(harmel::factory::parse_records(without_hint));

    auto entries = harmel::listening::parse_entries(without_hint);
    ASSERT_FALSE(entries);
    EXPECT_TRUE(entries.error().starts_with("missing field `listening_hint`")) << entries.error();
    EXPECT_TRUE(harmel::listening::parse_entries(without_favorite));
}
