/*
 * Tests Tunings::readSCLStream through the shared read_text and error_text helpers. A successful
 * read is checked field by field: name, description, count, tones with their line numbers and
 * source text, kept comments, and normalized raw text. A failing read is checked by the exact
 * error text error_text captures. The cases cover line-end styles, where the name comes from,
 * irregular shapes that are still accepted, and counts that must neither wrap nor slip through.
 */
#include "tuning_error.hpp"
#include "velto_tuning/tunings.hpp"

#include <gtest/gtest.h>

using Tunings::readSCLStream;
using Tunings::Scale;
using Tunings::Tone;

namespace {

Scale read(const std::string& text) { return tuning_test::read_text(readSCLStream, text); }

// Runs the read only for its failure; the result is the error text error_text captured from it.
std::string error_of(const std::string& text) {
    return tuning_test::error_text([&] { read(text); });
}

const std::string JUST_MAJOR =
    "! my-scale.scl\n!\nJust major\n 7\n!\n 9/8\n 5/4\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";

} // namespace

TEST(SclReader, ReadsTheJustMajorExample) {
    const Scale scale = read(JUST_MAJOR);
    EXPECT_EQ(scale.name, "my-scale.scl");
    EXPECT_EQ(scale.description, "Just major");
    EXPECT_EQ(scale.count, 7);
    ASSERT_EQ(scale.tones.size(), 7u);
    const std::int64_t numerators[] = {9, 5, 4, 3, 5, 15, 2};
    const std::int64_t denominators[] = {8, 4, 3, 2, 3, 8, 1};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(scale.tones[i].kind, Tone::Ratio);
        EXPECT_EQ(scale.tones[i].numerator, numerators[i]);
        EXPECT_EQ(scale.tones[i].denominator, denominators[i]);
        EXPECT_EQ(scale.tones[i].line_number, static_cast<int>(i) + 6);
    }
    EXPECT_EQ(scale.tones[3].source_text, " 3/2");
    EXPECT_EQ(scale.tones[6].cents, 1200.0);
    EXPECT_EQ(scale.comments, (std::vector<std::string>{"! my-scale.scl", "!", "!"}));
    EXPECT_EQ(scale.raw_text, JUST_MAJOR);
}

TEST(SclReader, LineEndsAllGiveTheSameScale) {
    std::string crlf, cr;
    for (const char c : JUST_MAJOR) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    const std::string unterminated = JUST_MAJOR.substr(0, JUST_MAJOR.size() - 1);
    // CRLF, bare CR and a missing final newline must all give raw_text equal to the LF original,
    // so raw_text is stored with LF ends and a trailing newline. The line numbers do not shift
    // either.
    for (const std::string& text : {crlf, cr, unterminated}) {
        const Scale scale = read(text);
        EXPECT_EQ(scale.raw_text, JUST_MAJOR);
        EXPECT_EQ(scale.description, "Just major");
        ASSERT_EQ(scale.tones.size(), 7u);
        EXPECT_EQ(scale.tones[6].source_text, " 2/1");
        EXPECT_EQ(scale.tones[6].line_number, 12);
    }
}

// The name is the first comment with its '!' and surrounding blanks and tabs removed. A first
// comment that is blank gives an empty name even when a later comment exists. A comment placed
// after the description still names the scale when none came before it.
TEST(SclReader, Names) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"Desc\n1\n2/1\n", ""},
        {"!   \nDesc\n1\n2/1\n! later comment\n", ""},
        {"! \t padded name \t\nDesc\n1\n2/1\n", "padded name"},
        {"Desc\n! first comment\n1\n2/1\n", "first comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read(c.text).name, c.name);
    }
}

TEST(SclReader, AcceptedShapes) {
    // An empty description.
    Scale scale = read("!\n\n3\n100.0\n200.0\n300.0\n");
    EXPECT_EQ(scale.description, "");
    EXPECT_EQ(scale.count, 3);

    // A count followed by words, trailing lines ignored but comments among them still kept.
    scale = read("Desc\n2 notes\n100.0\n2/1\n3/2\nnot a tone\n! tail\n");
    EXPECT_EQ(scale.count, 2);
    EXPECT_EQ(scale.tones.size(), 2u);
    // "3/2" and "not a tone" are dropped without being parsed.
    EXPECT_EQ(scale.comments, std::vector<std::string>{"! tail"});

    // An empty line among the tones is skipped and kept as an empty comment.
    scale = read("Desc\n2\n100.0\n\n2/1\n");
    EXPECT_EQ(scale.tones.size(), 2u);
    EXPECT_EQ(scale.tones[1].line_number, 5);
    EXPECT_EQ(scale.comments, std::vector<std::string>{""});

    // A comment that starts with a blank is not a comment: it becomes the description.
    scale = read(" ! text\n1\n2/1\n");
    EXPECT_EQ(scale.description, " ! text");
    EXPECT_TRUE(scale.comments.empty());
}

// Incomplete input reports how many lines were read and whether reading stopped at the header or
// the count. The count must be a positive integer. A blank-only tone line is an error, unlike a
// truly empty line, which is skipped. Under CRLF the echoed line and its number leave out the CR.
TEST(SclReader, Errors) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"empty input", "",
         "Incomplete SCL content. Only able to read 0 lines of data. Found content up to reading header."},
        {"only comments", "! a\n! b\n",
         "Incomplete SCL content. Only able to read 2 lines of data. Found content up to reading header."},
        {"no count", "! comment\nDescription\n",
         "Incomplete SCL content. Only able to read 2 lines of data. Found content up to reading scale "
         "count."},
        {"empty count", "Desc\n\n100.0\n", "Invalid SCL note count."},
        {"zero count", "Desc\n0\n", "Invalid SCL note count."},
        {"negative count", "Desc\n-3\n", "Invalid SCL note count."},
        {"word count", "Desc\nabc\n", "Invalid SCL note count."},
        {"too few tones", "Desc\n3\n100.0\n200.0\n",
         "Read fewer notes than count in file. Count = 3 notes. Array size = 2"},
        {"blank tone line", "Desc\n2\n100.0\n   \n2/1\n", "Invalid tone in SCL file.Line 4. Line is '   '."},
        {"zero ratio", "! c\n!\nDesc\n3\n100.0\n200.0\n0/5\n",
         "Invalid tone in SCL file.Line 7. Line is '0/5'."},
        {"crlf line numbers", "Desc\r\n2\r\n100.0\r\n5/0\r\n",
         "Invalid tone in SCL file.Line 4. Line is '5/0'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.text), c.message);
    }
}

TEST(SclReader, HugeCountDoesNotWrapToASmallOne) {
    // 2^32 + 1 must not read as 1.
    EXPECT_EQ(error_of("Desc\n4294967297\n2/1\n"),
              "Read fewer notes than count in file. Count = 2147483647 notes. Array size = 1");
}
