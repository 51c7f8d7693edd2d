/*
 * Tests the tuning model through its public calls: the built-in 12-EDO preset, the Preset JSON
 * reader and writer with their exact error texts, preparation of a preset, and ValidatedScale. A
 * preset comes from twelve_edo() or from_json() and goes into to_json(), prepare() or
 * ValidatedScale::create(), and results are compared byte for byte. ValidatedScale copies must
 * share one prepared allocation. default_scale() is called from several threads at once and must
 * give every caller the same handle.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "harmel_core/tuning.hpp"

namespace harmel_core {
namespace {

// Expected SCL text of twelve_edo(): a comment line, the name line, the degree count 12, then
// twelve cents values 100 apart ending on 1200 (the octave). Each value is written with twelve
// decimals because the test compares the text byte for byte.
const std::string TWELVE_EDO_SCL = "! Velto Harmel independently generated mathematical data. CC0-1.0.\n"
                                   "12 EDO\n12\n"
                                   "100.000000000000\n200.000000000000\n300.000000000000\n400.000000000000\n"
                                   "500.000000000000\n600.000000000000\n700.000000000000\n800.000000000000\n"
                                   "900.000000000000\n1000.000000000000\n1100.000000000000\n1200.000000000000\n";

TEST(Preset, TwelveEdoHasItsExactTextAndJson) {
    const Preset p = twelve_edo();
    EXPECT_EQ(p.display_name, "12 EDO");
    EXPECT_EQ(p.scl_text, TWELVE_EDO_SCL);
    // The built-in preset has no source id and no mapping: both optionals are disengaged, and
    // every metadata string and list is empty.
    EXPECT_FALSE(p.source_id);
    EXPECT_FALSE(p.kbm_text);
    EXPECT_TRUE(p.category.empty() && p.description.empty() && p.source.empty() && p.attribution.empty());
    EXPECT_TRUE(p.tags.empty() && p.aliases.empty());
    // to_json writes all ten keys in a fixed order whether they are set or not. Disengaged
    // optionals become null, empty lists become [], and the newlines of scl_text are escaped as
    // \n.
    EXPECT_EQ(p.to_json(), R"({"source_id":null,"display_name":"12 EDO","scl_text":"! Velto Harmel independently )"
                           R"(generated mathematical data. CC0-1.0.\n12 EDO\n12\n100.000000000000\n200.000000000000\n)"
                           R"(300.000000000000\n400.000000000000\n500.000000000000\n600.000000000000\n700.000000000000\n)"
                           R"(800.000000000000\n900.000000000000\n1000.000000000000\n1100.000000000000\n)"
                           R"(1200.000000000000\n","kbm_text":null,"category":"","description":"","source":"",)"
                           R"("attribution":"","tags":[],"aliases":[]})");
}

TEST(Preset, ReadsMinimalObjectAndWritesAllTenKeys) {
    // Only display_name and scl_text are required, and the order of keys in the input does not
    // matter. An unknown key such as listening_hint is skipped even when its value nests arrays
    // and objects.
    auto p = Preset::from_json(R"({"scl_text":"x","display_name":"Mini","listening_hint":{"deep":[1,[2]]}})");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->display_name, "Mini");
    EXPECT_EQ(p->scl_text, "x");
    EXPECT_FALSE(p->source_id);
    EXPECT_FALSE(p->kbm_text);
    EXPECT_TRUE(p->tags.empty());
    // Writing a minimally read preset fills in every default, so reading and then writing
    // normalises the object to the full ten-key form.
    EXPECT_EQ(p->to_json(), R"({"source_id":null,"display_name":"Mini","scl_text":"x","kbm_text":null,"category":"",)"
                            R"("description":"","source":"","attribution":"","tags":[],"aliases":[]})");
}

TEST(Preset, FullPresetRoundTripsWithEscapes) {
    // Each field exercises a different escape: quotes in source_id, non-ASCII and a tab in
    // display_name, CR in scl_text, a backslash in description, and control byte 0x01 in aliases.
    Preset p;
    p.source_id = "user:/home/me/scales/a \"b\".scl";
    p.display_name = "Caf\u00e9 \u2013 tab\there";
    p.scl_text = "! c\r\n1\n2/1\n";
    // An empty but present mapping, so the round trip must keep the difference between "" and an
    // absent mapping.
    p.kbm_text = "";
    p.category = "Just";
    p.description = "back\\slash";
    p.source = "s";
    p.attribution = "a";
    p.tags = {"one", "two"};
    p.aliases = {"\x01"};
    auto back = Preset::from_json(p.to_json());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, p);
    // Both checks matter: structural equality after reading, and byte-identical output when the
    // result is written again.
    EXPECT_EQ(back->to_json(), p.to_json());
}

TEST(Preset, MappingNullMissingAndEmpty) {
    // A missing key and an explicit null both read as no mapping. Only "" gives an engaged
    // optional that holds an empty string.
    auto missing = Preset::from_json(R"({"display_name":"a","scl_text":"b"})");
    auto null = Preset::from_json(R"({"display_name":"a","scl_text":"b","kbm_text":null})");
    auto empty = Preset::from_json(R"({"display_name":"a","scl_text":"b","kbm_text":""})");
    ASSERT_TRUE(missing && null && empty);
    EXPECT_FALSE(missing->kbm_text);
    EXPECT_FALSE(null->kbm_text);
    ASSERT_TRUE(empty->kbm_text);
    EXPECT_EQ(*empty->kbm_text, "");

    Preset with_empty_mapping = twelve_edo();
    with_empty_mapping.kbm_text = "";
    // An empty mapping is not treated as "no mapping". prepare() hands it to the KBM parser, which
    // reads zero lines, and that parser's message comes back unchanged.
    auto prepared = with_empty_mapping.prepare();
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), "Incomplete KBM stream. Only able to read 0 lines. Read up to map size.");
}

TEST(Preset, ReaderErrorsCarryTheirPosition) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Positions are 1-based and point at the last character of the offending token, or at the
    // closing brace when a field is missing. For example, in {"display_name":"a","scl_text":null}
    // the word null spans columns 32 to 35, so column 35 is reported.
    const Case cases[] = {
        {R"({"display_name":"x"})", "missing field `scl_text` at line 1, column 20"},
        {R"({"scl_text":"x"})", "missing field `display_name` at line 1, column 16"},
        {"{\"display_name\":\"a\",\n\"scl_text\":\"b\",\n\"display_name\":\"c\"}",
         "duplicate field `display_name` at line 3, column 14"},
        {R"({"display_name":5,"scl_text":"b"})", "invalid type: integer `5`, expected a string at line 1, column 17"},
        {"{\"display_name\":\n-5\n,\"scl_text\":\"b\"}",
         "invalid type: integer `-5`, expected a string at line 2, column 2"},
        {R"({"display_name":"a","scl_text":null})", "invalid type: null, expected a string at line 1, column 35"},
        {R"({"display_name":"a","scl_text":"b","kbm_text":1.5})",
         "invalid type: floating point `1.5`, expected a string or null at line 1, column 49"},
        {R"({"display_name":"a","scl_text":"b","tags":["x",true]})",
         "invalid type: boolean `true`, expected a string at line 1, column 51"},
        {R"({"display_name":"a","scl_text":"b","aliases":"x"})",
         "invalid type: string, expected an array of strings at line 1, column 48"},
        {R"([1])", "invalid type: array, expected an object at line 1, column 1"},
        {R"({"display_name":"a",})",
         "parse error at line 1, column 21: syntax error while parsing object key - unexpected '}'; expected string literal"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the input JSON, so the failing case can be identified.
        SCOPED_TRACE(c.json);
        auto p = Preset::from_json(c.json);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error(), c.error);
    }
}

// == covers every field, including tags and the difference between an unset and an empty kbm_text.
TEST(Preset, EqualityComparesEveryField) {
    Preset a = twelve_edo();
    Preset b = a;
    EXPECT_EQ(a, b);
    b.tags.push_back("x");
    EXPECT_NE(a, b);
    b = a;
    b.kbm_text = "";
    EXPECT_NE(a, b);
}

TEST(Preset, InvalidUtf8IsWrittenAsReplacementCharacter) {
    Preset p = twelve_edo();
    p.description = "caf\xe9"; // Latin-1 bytes from an old file
    const std::string json = p.to_json();
    // to_json replaces the byte that is not valid UTF-8 with U+FFFD (bytes EF BF BD). The
    // replacement then survives the round trip, so the original Latin-1 byte cannot be recovered.
    EXPECT_NE(json.find("\"description\":\"caf\xef\xbf\xbd\""), std::string::npos);
    auto back = Preset::from_json(json);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->description, "caf\xef\xbf\xbd");
}

TEST(ValidatedScale, TwelveEdoPreparesAndCopiesShareOneAllocation) {
    auto scale = ValidatedScale::create(twelve_edo());
    ASSERT_TRUE(scale) << scale.error();
    // The prepared data has 12 degrees, a period ratio of 2.0, and a frequency table in which note
    // 69 is 440 Hz.
    EXPECT_EQ(scale->prepared().degree_count, 12u);
    EXPECT_DOUBLE_EQ(scale->prepared().period_ratio, 2.0);
    EXPECT_DOUBLE_EQ(scale->prepared().frequencies[69], 440.0);
    EXPECT_EQ(scale->preset(), twelve_edo());
    // Copying a ValidatedScale shares one allocation: use_count rises to 2 and preset() returns
    // the same address from both copies.
    const ValidatedScale copy = *scale;
    EXPECT_TRUE(copy.same_handle(*scale));
    EXPECT_EQ(scale->use_count(), 2);
    EXPECT_EQ(&copy.preset(), &scale->preset());
}

TEST(ValidatedScale, PreparationErrorIsReturnedUnchanged) {
    Preset p = twelve_edo();
    // The degree-count line "12notes" is not a plain number, so preparation fails, and create()
    // passes that error text through as is.
    p.scl_text = "x\n12notes\n100.0\n";
    auto scale = ValidatedScale::create(p);
    ASSERT_FALSE(scale);
    EXPECT_EQ(scale.error(), "Invalid SCL/KBM size");
}

TEST(ValidatedScale, DefaultScaleIsBuiltOnceAcrossThreads) {
    // Every thread races to be first (each test runs in its own process under CTest).
    std::vector<std::optional<ValidatedScale>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = default_scale(); });
    }
    for (auto& t : threads) t.join();
    // Every thread got the same handle, so the default scale was built only once, whichever thread
    // arrived first.
    for (const auto& s : seen) EXPECT_TRUE(s->same_handle(default_scale()));
    EXPECT_EQ(default_scale().preset(), twelve_edo());
}

} // namespace
} // namespace harmel_core
