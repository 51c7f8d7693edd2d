/*
 * Checks the conversion between .tun files and presets. preset_from_tun must produce a preset
 * whose prepared frequencies match tun::read's for all 128 notes, with a degree count and root
 * chosen from whatever period the file shows. Its name and Scala description come from [Info] Name
 * or the file name, and reader errors reach the caller unchanged. In the other direction,
 * scala_files must supply a keyboard mapping that prepares the same way the preset does, and
 * tun_text must keep a mapping's absolute pitch. exact_file and all_notes build the [Exact Tuning]
 * texts the cases use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "harmel_core/interchange.hpp"

namespace harmel_core {
namespace {

namespace tun = velto_tuning::tun;
using interchange::preset_from_tun;

// %.17g prints enough digits for each double to read back exactly. `extra`, such as an [Info]
// block, goes before the [Exact Tuning] section.
std::string exact_file(const std::vector<double>& cents, std::string_view extra = "") {
    std::string text = "[Scale Begin]\n" + std::string(extra) + "[Exact Tuning]\n";
    for (std::size_t n = 0; n < cents.size(); ++n) {
        char line[80];
        std::snprintf(line, sizeof line, "note %zu = %.17g\n", n, cents[n]);
        text += line;
    }
    return text + "[Scale End]\n";
}

std::vector<double> all_notes(double (*cents)(int)) {
    std::vector<double> out;
    for (int n = 0; n < 128; ++n) out.push_back(cents(n));
    return out;
}

// The degree count and root note that prepare() must report for a case.
struct Shape {
    std::size_t degree_count;
    std::int32_t root_note;
};

} // namespace

// The preset reproduces the 128 frequencies the file states, and has the shape of the file's period.
TEST(TunPreset, ReproducesEveryFrequencyWithTheFilesPeriod) {
    struct Case {
        const char* label;
        std::string text;
        Shape shape;
    };
    // Notes 0 to 1200 listed once give 12 degrees rooted at 60. So does a full 128-note 12-equal
    // file, where the octave wins over a single 100-cent step. A 1e-9 error on every fifth
    // meantone note still lets the octave be found. A file whose notes fit no period falls back to
    // 127 steps above note 0, rooted at 0.
    const Case cases[] = {
        {"just 12 listed up to the octave", exact_file({0, 111.73, 203.91, 315.64, 386.31, 498.04, 590.22, 701.96,
                                                        813.69, 884.36, 1017.6, 1088.27, 1200}),
         {12, 60}},
        {"12 equal written out in full prefers the octave to one step",
         exact_file(all_notes([](int n) { return 100.0 * n; })), {12, 60}},
        {"all 128 notes of a meantone, with a small rounding in the file",
         exact_file(all_notes([](int n) {
             const double steps[] = {0, 76, 193.2, 310.3, 386.3, 503.4, 579.5, 696.6, 772.6, 889.7, 1006.8, 1082.9};
             return steps[n % 12] + 1200.0 * (n / 12) + (n % 5 == 0 ? 1e-9 : 0.0);
         })),
         {12, 60}},
        {"Bohlen-Pierce listed up to its tritave keeps its 13 steps", [] {
             std::string text = "[Exact Tuning]\nBaseFreq = 16.35\n";
             // std::to_string keeps six decimals, so the Bohlen-Pierce steps in this file are
             // rounded, yet the 13-step tritave period must still be found.
             for (int n = 0; n <= 13; ++n) text += "note " + std::to_string(n) + " = " + std::to_string(1901.955 * n / 13.0) + "\n";
             return text;
         }(), {13, 52}},
        {"an equal division without an octave keeps the period the file states",
         "[Exact Tuning]\nnote 0 = 0\nnote 1 = 88\nnote 2 = 176\nnote 3 = 264\n", {3, 60}},
        {"a note 0 that breaks the pattern gives 127 steps above note 0",
         "[Exact Tuning]\nnote 0 = 50\nnote 12 = 1200\n", {127, 0}},
        {"no period at all", exact_file(all_notes([](int n) { return 100.0 * n + 30.0 * std::sin(n * n * 0.1); })), {127, 0}},
        {"old integer [Tuning] with one note moved", "[Tuning]\nnote 64 = 6386\n", {127, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SCOPED_TRACE(c.text.substr(0, 80));
        // tun::read is the reference. Every note of the preset must match its frequency to a
        // relative 1e-9.
        const auto tuning = tun::read(c.text, "file.tun");
        ASSERT_TRUE(tuning.has_value()) << tuning.error();
        const auto preset = preset_from_tun(c.text, "file.tun");
        ASSERT_TRUE(preset.has_value()) << preset.error();
        const auto prepared = preset->prepare();
        ASSERT_TRUE(prepared.has_value()) << prepared.error() << "\n" << preset->scl_text << *preset->kbm_text;
        EXPECT_EQ(prepared->degree_count, c.shape.degree_count);
        EXPECT_EQ(prepared->root_note, c.shape.root_note);
        // Whatever root is chosen, the reference stays at note 69 with the file's own frequency
        // for that note.
        EXPECT_EQ(prepared->reference_note, 69);
        EXPECT_DOUBLE_EQ(prepared->reference_frequency, tuning->frequency(69));
        const auto heard = interchange::source_frequencies(*prepared);
        for (std::size_t n = 0; n < 128; ++n) EXPECT_NEAR(heard[n] / tuning->frequency(n), 1.0, 1e-9) << "note " << n;
    }
}

TEST(TunPreset, AFileWithA440SoundsAsWrittenAtTheDefaultReference) {
    // 12-equal with each note where n % 12 == 4 lowered by 13.7 cents. With the default reference,
    // the prepared frequencies must equal the file's directly.
    const std::string text = exact_file(all_notes([](int n) { return 100.0 * n + (n % 12 == 4 ? -13.7 : 0.0); }));
    const auto preset = preset_from_tun(text, "a.tun");
    ASSERT_TRUE(preset.has_value());
    const auto prepared = preset->prepare();
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    const auto tuning = tun::read(text, "a.tun");
    for (std::size_t n = 0; n < 128; ++n) EXPECT_NEAR(prepared->frequencies[n] / tuning->frequency(n), 1.0, 1e-9);
}

TEST(TunPreset, NameComesFromInfoOrTheFileName) {
    struct Case {
        std::string info;
        std::string file;
        std::string name;
        std::string description_line;
    };
    // An empty Name falls back to the file name without its extension, and a dot in a directory
    // name does not cut it. A Scala line starting with '!' is a comment, so a name beginning with
    // '!' is written as "- " plus the name, even after leading spaces.
    const Case cases[] = {
        {"[Info]\nName = \"Werckmeister III\"\n", "/x/werck3.tun", "Werckmeister III", "Werckmeister III"},
        {"", "/x/dir.d/werck3.tun", "werck3", "werck3"},
        {"[Info]\nName = \"\"\n", "werck3.tun", "werck3", "werck3"},
        {"[Info]\nName = \"! not a comment\"\n", "w.tun", "! not a comment", "- ! not a comment"},
        {"[Info]\nName = \"  !x\"\n", "w.tun", "  !x", "-   !x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto preset = preset_from_tun(c.info + "[Tuning]\nnote 1 = 90\n", c.file);
        ASSERT_TRUE(preset.has_value()) << preset.error();
        EXPECT_EQ(preset->display_name, c.name);
        // The description is the third line of the generated Scala text (after two comments).
        const std::string& scl = preset->scl_text;
        // `second` is the position of the second newline, so the substr that follows takes the
        // text up to the third newline.
        const auto second = scl.find('\n', scl.find('\n') + 1);
        EXPECT_EQ(scl.substr(second + 1, scl.find('\n', second + 1) - second - 1), c.description_line);
        EXPECT_TRUE(preset->prepare().has_value());
    }
}

TEST(TunPreset, ReaderErrorsPassThrough) {
    const auto preset = preset_from_tun("[Tuning]\nnote 1 = x\n", "bad.tun");
    ASSERT_FALSE(preset.has_value());
    EXPECT_EQ(preset.error(), "bad.tun, line 2: note 1 needs a whole number of cents, not 'x'");
}

TEST(ScalaExport, APresetWithoutMappingGetsTheMappingItPreparesWith) {
    const Preset preset = twelve_edo();
    // Without a kbm_text, scala_files writes a mapping that velto_tuning::prepare must turn into
    // the same frequencies, root and reference as preset.prepare(). A preset that already has a
    // mapping gets it back verbatim.
    const auto files = interchange::scala_files(preset);
    EXPECT_EQ(files.scl, preset.scl_text);
    const auto with_mapping = velto_tuning::prepare(files.scl, files.kbm);
    const auto without = preset.prepare();
    ASSERT_TRUE(with_mapping.has_value()) << with_mapping.error();
    EXPECT_EQ(with_mapping->frequencies, without->frequencies);
    EXPECT_EQ(with_mapping->root_note, without->root_note);
    EXPECT_EQ(with_mapping->reference_frequency, without->reference_frequency);

    Preset mapped = preset;
    mapped.kbm_text = "! m\n0\n0\n127\n62\n62\n300.5\n0\n";
    EXPECT_EQ(interchange::scala_files(mapped).kbm, *mapped.kbm_text);
}

// A scale that references another note than 69 leaves with its source mapping's absolute pitch.
TEST(TunExport, WritesTheScaleUnderItsOwnMapping) {
    Preset preset = twelve_edo();
    preset.display_name = "Twelve at 300.5";
    preset.kbm_text = "! m\n0\n0\n127\n62\n62\n300.5\n0\n";
    const auto scale = ValidatedScale::create(preset);
    ASSERT_TRUE(scale.has_value());
    // Read back through tun::read, the exported text must put note 62 at the mapping's 300.5 Hz,
    // note 74 (an octave up) at 601 Hz, and note 63 one 12-equal step above note 62.
    const auto tuning = tun::read(interchange::tun_text(*scale), "out.tun");
    ASSERT_TRUE(tuning.has_value()) << tuning.error();
    EXPECT_EQ(tuning->name, "Twelve at 300.5");
    EXPECT_NEAR(tuning->frequency(62), 300.5, 1e-9);
    EXPECT_NEAR(tuning->frequency(74), 601.0, 1e-9);
    EXPECT_NEAR(tuning->frequency(63), 300.5 * std::exp2(1.0 / 12.0), 1e-9);
}

} // namespace harmel_core
