/*
 * Pins the behaviour of the utf8 helpers: which code points count as white space, what trim strips
 * and keeps, the byte offset first_invalid reports, and how decode_lossy replaces bad input.
 */
#include "velto_tuning/utf8.hpp"

#include <gtest/gtest.h>

namespace utf8 = velto_tuning::utf8;

TEST(Utf8, WhiteSpaceProperty) {
    // The accepted set is the Unicode White_Space property; only the two ends of the U+2000 to
    // U+200A run are listed.
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                       U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(utf8::is_white_space(c)) << static_cast<unsigned>(c);
    }
    // Controls 1C to 1F, the zero width space, the byte order mark and U+180E fall outside
    // White_Space and must be rejected.
    for (char32_t c : {U'\x1C', U'\x1D', U'\x1E', U'\x1F', U'\u200B', U'\uFEFF', U'a', U'\u180E'}) {
        EXPECT_FALSE(utf8::is_white_space(c)) << static_cast<unsigned>(c);
    }
}

TEST(Utf8, TrimAndValidate) {
    EXPECT_EQ(utf8::trim("\u3000 \u00A069 \u2003"), "69");
    // A leading U+001F is kept, since it is not white space.
    EXPECT_EQ(utf8::trim("\x1F"
                         "69"),
              "\x1F"
              "69");
    // An invalid byte is not white space either, so trim keeps it and drops only the spaces around
    // it.
    EXPECT_EQ(utf8::trim(" \xFF "), "\xFF");
    // Mixes one- to four-byte sequences; npos means that no invalid byte was found.
    EXPECT_EQ(utf8::first_invalid("ok \u00E9\u3000\U0001F600"), std::string_view::npos);
    struct Case {
        const char* text;
        std::size_t offset;
    };
    // The offset is that of the first byte of the bad sequence: in "a\xED\xA0\x80" the surrogate
    // starts at 1, and a sequence cut short at the end is reported at its start.
    const Case invalid[] = {
        {"ab\xFF", 2}, {"\xC0\x80", 0}, {"a\xED\xA0\x80", 1}, {"\xE2\x82", 0}, {"\xF4\x90\x80\x80", 0}};
    for (const auto& c : invalid)
        EXPECT_EQ(utf8::first_invalid(c.text), c.offset) << c.text;
}

// A cut-short prefix that is otherwise valid becomes one U+FFFD, while bytes that can never begin
// or continue a valid sequence each get their own.
TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
    EXPECT_EQ(utf8::decode_lossy("a\xFF"
                                 "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(utf8::decode_lossy("\xE2\x82"), "\uFFFD"); // truncated sequence: one replacement
    // The character after a cut-short prefix is decoded normally, not swallowed.
    EXPECT_EQ(utf8::decode_lossy("\xE2\x82x"), "\uFFFDx");
    EXPECT_EQ(utf8::decode_lossy("\xC0\xAF"), "\uFFFD\uFFFD");           // overlong: each byte
    EXPECT_EQ(utf8::decode_lossy("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD"); // surrogate
    // Valid input passes through unchanged.
    EXPECT_EQ(utf8::decode_lossy("\u00E9\u3000"), "\u00E9\u3000");
}
