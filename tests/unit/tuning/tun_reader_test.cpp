/*
 * Tests velto_tuning::tun::read and tun::write on AnaMark TUN text. read turns a file into a name,
 * a base frequency and 128 cents values: a note that is not given keeps 100 cents per note number,
 * and for an [Exact Tuning] section the given notes repeat by period above the highest one. write
 * produces text that reads back to the same frequencies. The expected tables are built by helpers
 * written independently of the reader, and failures are compared by a message naming the file and,
 * where one applies, the line.
 */
#include "velto_tuning/tun.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tun = velto_tuning::tun;

namespace {

using Cents = std::array<double, tun::NOTE_COUNT>;

Cents equal_cents() {
    Cents cents{};
    // Note n at 100*n cents, the value that notes not given keep.
    for (std::size_t n = 0; n < cents.size(); ++n) cents[n] = 100.0 * static_cast<double>(n);
    return cents;
}

// Notes above `period` follow t(x) = t(x - period) + t(period), written out independently of the reader.
Cents completed(Cents cents, std::size_t period) {
    for (std::size_t x = period + 1; x < cents.size(); ++x) {
        // rounds counts whole periods below x, treating x = k*period as k-1 rounds so the source
        // index stays in 1..period rather than reaching 0. With period 12, x = 24 gives rounds 1
        // and cents[12] + cents[12]. period must be nonzero.
        const std::size_t rounds = (x - 1) / period;
        cents[x] = cents[x - rounds * period] + static_cast<double>(rounds) * cents[period];
    }
    return cents;
}

const double JUST[] = {0, 111.73128526977847, 203.91000173077484, 315.64128700055327, 386.31371386483481,
                       498.04499913461245, 590.22371559561363, 701.95500086538755, 813.68628613516507,
                       884.35871299944673, 1017.5962878659401, 1088.2687147302114, 1200};

std::string just_exact_text(std::string_view eol) {
    // The BaseFreq written here is expected to read back as tun::DEFAULT_BASE_FREQUENCY.
    std::string text = "[Exact Tuning]" + std::string(eol) + "BaseFreq = 8.1757989156437073336" + std::string(eol);
    for (int n = 0; n <= 12; ++n) {
        char line[80];
        // %.17g prints enough digits for each double to read back unchanged, so the reader's
        // values can be compared with JUST tightly.
        std::snprintf(line, sizeof line, "note %d = %.17g", n, JUST[n]);
        text += line + std::string(eol);
    }
    return text;
}

Cents just_cents() {
    Cents cents = equal_cents();
    // Notes 0 to 12 come from JUST, then are completed with period 12, as the reader must do when
    // an exact section lists notes up to 12.
    for (int n = 0; n <= 12; ++n) cents[static_cast<std::size_t>(n)] = JUST[n];
    return completed(cents, 12);
}

} // namespace

TEST(TunReader, ReadsTheNotesOfEverySectionKind) {
    struct Case {
        const char* label;
        std::string text;
        std::function<Cents()> expected;
        double base;
        std::string name;
    };
    // 0.837e4 must read as 8370. A ';' inside quotes stays in the name, while one outside starts a
    // comment. Section names ignore blanks and letter case. A note number too big for any integer
    // is ignored like 128 or -1. A second [Scale Begin] dataset is skipped, and so is its bad
    // line.
    const Case cases[] = {
        {"integer [Tuning], missing notes keep 100 x N, no completion",
         "[Tuning]\nnote 0 = 0\nnote 1 = 110\nnote 5 = -40\n",
         [] { Cents c = equal_cents(); c[1] = 110; c[5] = -40; return c; }, tun::DEFAULT_BASE_FREQUENCY, ""},
        {"exact values in every notation, BaseFreq, completion after the highest note",
         "[Exact Tuning]\nBaseFreq = 10.5\nnote 1 = -143.23\nnote 2 = 0.837e4\nnote 3 = +583\n",
         [] { Cents c = equal_cents(); c[1] = -143.23; c[2] = 8370; c[3] = 583; return completed(c, 3); }, 10.5, ""},
        {"a periodic 12-note scale listed up to its octave, LF", just_exact_text("\n"), just_cents,
         tun::DEFAULT_BASE_FREQUENCY, ""},
        {"the same with CR LF and a byte-order mark", "\xEF\xBB\xBF" + just_exact_text("\r\n"), just_cents,
         tun::DEFAULT_BASE_FREQUENCY, ""},
        {"comments, quoted ';', blanks and letter case",
         "; header comment\n[ SCALE BEGIN ]\nFormat = \"AnaMark-TUN\" ; ok\n[info]\n  NAME=\"Mean; tone\"  ; c\n"
         "[EXACT tuning] ; section comment\n\tNOTE   2   =   250 ; two\n",
         [] { Cents c = equal_cents(); c[2] = 250; return completed(c, 2); }, tun::DEFAULT_BASE_FREQUENCY,
         "Mean; tone"},
        {"[Exact Tuning] holds over [Tuning]; unknown sections and keys are skipped",
         "[Editor Specifics]\nanything at all here\n[Tuning]\nnote 1 = 150\n[Exact Tuning]\nnote 1 = 90.5\n"
         "Comment = 3\n[Assignment]\nMIDIChannel 1 = x\n",
         [] { Cents c = equal_cents(); c[1] = 90.5; return completed(c, 1); }, tun::DEFAULT_BASE_FREQUENCY, ""},
        {"note numbers outside 0 to 127 are ignored",
         "[Tuning]\nnote 128 = 5\nnote -1 = 7\nnote 99999999999999999999 = 3\nnote 7 = 701\n",
         [] { Cents c = equal_cents(); c[7] = 701; return c; }, tun::DEFAULT_BASE_FREQUENCY, ""},
        {"only note 0 given: nothing to repeat", "[Exact Tuning]\nnote 0 = 12.5\n",
         [] { Cents c = equal_cents(); c[0] = 12.5; return c; }, tun::DEFAULT_BASE_FREQUENCY, ""},
        {"the first dataset only", "[Scale Begin]\n[Tuning]\nnote 3 = 310\n[Scale End]\n[Scale Begin]\n"
                                   "[Tuning]\nnote 3 = 9999\nbad line\n",
         [] { Cents c = equal_cents(); c[3] = 310; return c; }, tun::DEFAULT_BASE_FREQUENCY, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto tuning = tun::read(c.text, "scale.tun");
        ASSERT_TRUE(tuning.has_value()) << tuning.error();
        EXPECT_EQ(tuning->name, c.name);
        // Compared exactly, so BaseFreq text must parse to the very same double.
        EXPECT_EQ(tuning->base_frequency, c.base);
        const Cents expected = c.expected();
        for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_NEAR(tuning->cents[n], expected[n], 1e-9) << "note " << n;
    }
}

// frequency(n) is the base times 2^(cents/1200): +1200 cents on 440 Hz gives 880 and -1200 gives
// 220. Note 4 is completed as t(1) + t(3) = 1200 + 0 cents. In the last read, 6900 cents giving
// 440 Hz puts the default base at 440 / 2^5.75.
TEST(TunReader, FrequencyIsBaseTimesCents) {
    const auto tuning = tun::read("[Exact Tuning]\nBaseFreq = 440\nnote 1 = 1200\nnote 2 = -1200\nnote 3 = 0\n", "x.tun");
    ASSERT_TRUE(tuning.has_value());
    EXPECT_DOUBLE_EQ(tuning->frequency(1), 880.0);
    EXPECT_DOUBLE_EQ(tuning->frequency(2), 220.0);
    EXPECT_DOUBLE_EQ(tuning->frequency(4), 880.0); // completed: t(1) + t(3)
    EXPECT_NEAR(tun::read("[Tuning]\nnote 69 = 6900\n", "x.tun")->frequency(69), 440.0, 1e-9);
}

TEST(TunReader, RefusesWhatDepartsFromTheFormatNamingFileAndLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "bad.tun, line 1: the file has no [Tuning] or [Exact Tuning] section"},
        {"[Info]\nName = \"x\"\n", "bad.tun, line 3: the file has no [Tuning] or [Exact Tuning] section"},
        {"[Tuning\nnote 1 = 100\n", "bad.tun, line 1: section header '[Tuning' has no closing ']'"},
        {"[Tuning]\r\nnote 1 110\r\n", "bad.tun, line 2: expected 'key = value', found 'note 1 110'"},
        {"[Tuning]\nnote x = 5\n", "bad.tun, line 2: invalid note number 'x'"},
        {"[Tuning]\nnote = 5\n", "bad.tun, line 2: invalid note number ''"},
        {"[Tuning]\nnote 1 = 100.5\n", "bad.tun, line 2: note 1 needs a whole number of cents, not '100.5'"},
        {"[Exact Tuning]\n\nnote 1 = abc\n", "bad.tun, line 3: note 1 needs a number of cents, not 'abc'"},
        {"[Exact Tuning]\nnote 1 = 100 cents\n", "bad.tun, line 2: note 1 needs a number of cents, not '100 cents'"},
        {"[Exact Tuning]\nnote 1 = nan\n", "bad.tun, line 2: note 1 needs a number of cents, not 'nan'"},
        {"[Exact Tuning]\nnote 1 =\n", "bad.tun, line 2: note 1 needs a number of cents, not ''"},
        {"[Exact Tuning]\nBaseFreq = -3\n", "bad.tun, line 2: BaseFreq must be a positive number of hertz, not '-3'"},
        {"[Exact Tuning]\nBaseFreq = 0\n", "bad.tun, line 2: BaseFreq must be a positive number of hertz, not '0'"},
        {"[Info]\nName = Meantone\n", "bad.tun, line 2: Name must be a text in double quotes, not 'Meantone'"},
        {"[Info]\nName = \"Mean\n", "bad.tun, line 2: Name must be a text in double quotes, not '\"Mean'"},
        {"[Tuning]\nnote 1 = 100\n; c\nnote 1 = 101\n", "bad.tun, line 4: note 1 is given twice (first on line 2)"},
        {"[Scale Begin]\n[Functional Tuning]\nnote 1 = \"#=0 % 100.0\"\n[Scale End]\n",
         "bad.tun, line 2: [Functional Tuning] is not supported; save the scale with an [Exact Tuning] section"},
        {"[Tuning]\nnote 1 = 100\n; caf\xE9\n", "bad.tun, line 3: the file is not valid UTF-8 text"},
        {std::string("[Tuning]\nnote 1 = 1\0" "0\n", 22), "bad.tun, line 2: the line holds a NUL byte"},
        {std::string(1048577, ';'), "bad.tun: Tuning file exceeds 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const auto tuning = tun::read(c.text, "bad.tun");
        ASSERT_FALSE(tuning.has_value());
        EXPECT_EQ(tuning.error(), c.error);
    }
}

TEST(TunReader, ANoteThatCannotSoundNamesTheLineItComesFrom) {
    struct Case {
        std::string text;
        std::string prefix;
    };
    // Range is judged on the final frequency, after completion, and blamed on the line that gave
    // the source note. 1e7 cents overflows and -1e7 underflows. Note 2 alone is about 2^833 times
    // the base and still finite, but note 4 repeats it at 2000000 cents, about 2^1667. With
    // BaseFreq 1e300, note 3 is 36000 cents, 2^30 times higher, so it passes the double range.
    const Case cases[] = {
        {"[Exact Tuning]\nnote 5 = 1e7\n", "bad.tun, line 2: note 5 is out of range"},
        {"[Exact Tuning]\nnote 3 = -1e7\nnote 4 = 0\n", "bad.tun, line 2: note 3 is out of range"},
        // Note 4 repeats note 2 a period higher; note 2 is given on line 3.
        {"[Exact Tuning]\nnote 1 = 100\nnote 2 = 1000000\n", "bad.tun, line 3: note 4 is out of range"},
        {"[Exact Tuning]\nBaseFreq = 1e300\nnote 1 = 12000\n", "bad.tun, line 3: note 3 is out of range (36000 cents above 1e+300 Hz)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tuning = tun::read(c.text, "bad.tun");
        ASSERT_FALSE(tuning.has_value());
        // Only the prefix is compared because the rest of the message carries computed values.
        EXPECT_EQ(tuning.error().substr(0, c.prefix.size()), c.prefix) << tuning.error();
    }
}

TEST(TunWriter, ReadsBackExactlyAndOldReadersGetWholeCents) {
    std::array<double, tun::NOTE_COUNT> frequencies{};
    for (std::size_t n = 0; n < frequencies.size(); ++n)
        frequencies[n] = 13.75 * std::pow(3.0, static_cast<double>(n) / 13.0) * (1.0 + 1e-3 * std::sin(n * 0.7));
    const std::string text = tun::write("Tritave \"BP\"\nline", frequencies);

    const auto tuning = tun::read(text, "out.tun");
    ASSERT_TRUE(tuning.has_value()) << tuning.error();
    // The name's double quotes come back as single quotes and its newline as a blank.
    EXPECT_EQ(tuning->name, "Tritave 'BP' line");
    for (std::size_t n = 0; n < frequencies.size(); ++n)
        EXPECT_NEAR(tuning->frequency(n) / frequencies[n], 1.0, 1e-13) << "note " << n;

    // A reader that knows only [Tuning] sees the nearest whole cents above MIDI note 0.
    const std::string old_part = text.substr(0, text.find("[Exact Tuning]"));
    const auto old = tun::read(old_part, "out.tun");
    ASSERT_TRUE(old.has_value()) << old.error();
    for (std::size_t n = 0; n < frequencies.size(); ++n) {
        // Cents are measured from the same base the written [Tuning] section uses, then rounded to
        // whole cents.
        const double cents = 1200.0 * std::log2(frequencies[n] / 8.1757989156437073336);
        EXPECT_EQ(old->cents[n], std::round(cents)) << "note " << n;
    }
    // The written file uses CRLF line ends and opens with the format header.
    EXPECT_NE(text.find("[Scale Begin]\r\nFormat = \"AnaMark-TUN\"\r\nFormatVersion = 200\r\n"), std::string::npos);
    // 13 is the length of "[Scale End]\r\n", so the file must end with that section marker.
    EXPECT_EQ(text.substr(text.size() - 13), "[Scale End]\r\n");
}
