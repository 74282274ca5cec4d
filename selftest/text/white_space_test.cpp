// Walking UTF-8 by code point and trimming by the White_Space property.

#include "text/white_space.hpp"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8.hpp"

namespace {

struct CodePointCase {
    std::string bytes;
    char32_t value;
    std::size_t length;
};

// The row cut short expects F0 9F to be read like a two-byte sequence: the low five bits of F0
// (0x10) moved up by six, joined with the low six bits of 9F (0x1F), which is 0x41F.
TEST(Utf8Walk, DecodesEachSequenceLengthAndStopsAtTheEnd) {
    const CodePointCase cases[] = {
        {"a", U'a', 1},
        {"\u00e9", 0xE9, 2},
        {"\u4e2d", 0x4E2D, 3},
        {"\U0001f600", 0x1F600, 4},
        // Cut short: only the bytes that are there are read.
        {"\xF0\x9F", (0x10u << 6) | 0x1F, 2},
    };
    for (const auto& c : cases) {
        const text::CodePoint point = text::code_point_at(c.bytes, 0);
        EXPECT_EQ(point.value, c.value) << c.bytes;
        EXPECT_EQ(point.length, c.length) << c.bytes;
        // Each row holds a single sequence, so stepping back from its end must reach offset 0,
        // even for the one cut short.
        EXPECT_EQ(text::code_point_start_before(c.bytes, c.bytes.size()), 0u) << c.bytes;
    }
}

struct TrimCase {
    const char* what;
    std::string text;
    std::string trimmed;
};

// Only the ends are trimmed, so the space within "a b" stays. E3 80 in the last row begins the
// encoding of U+3000, which is white space, but without its third byte it must be kept.
TEST(WhiteSpace, TrimsWhiteSpaceCharactersAtBothEnds) {
    const TrimCase cases[] = {
        {"ASCII white space", " \t a b\r\n", "a b"},
        {"non-ASCII white space", "\u3000\u00a0x\u2028\u0085", "x"},
        {"zero width space is not white space", "\u200bx\u200b", "\u200bx\u200b"},
        {"multi-byte text kept whole", " \u4e2d\U0001f600 ", "\u4e2d\U0001f600"},
        {"only white space", " \u2003\t", ""},
        {"empty", "", ""},
        {"sequence cut short at the end", "x \xE3\x80", "x \xE3\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::trim_white_space(c.text), c.trimmed) << c.what;
}

}  // namespace
