/*
 * Runs one table of byte strings through text::decode_utf8_lossy and text::is_valid_utf8. Validity
 * has no column of its own: a row counts as valid when its expected text equals its bytes, so an
 * invalid row must expect a changed text.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct LossyCase {
    const char* what;
    std::string bytes;
    std::string text;
};

std::string times(int count, const std::string& piece) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// The Unicode Standard's examples of substituting maximal subparts (chapter 3, U+FFFD
// substitution), plus the edges of the well-formed byte ranges.
TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
    // A sequence cut short gives one U+FFFD for all its bytes: E1 80, E2, F0 91 92 and F1 BF make
    // four. Where the second byte can't follow the lead, each byte counts alone: A0 may not follow
    // ED, so the eight surrogate bytes make eight.
    const LossyCase cases[] = {
        {"valid text passes", "a\u00e9\u4e2d\U0001f600", "a\u00e9\u4e2d\U0001f600"},
        {"non-shortest forms", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", times(8, R) + "A"},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", times(8, R) + "A"},
        {"beyond U+10FFFF and FF", "\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42",
         times(5, R) + "A" + R + R + "B"},
        {"truncated sequences", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", times(4, R) + "A"},
        {"mixed example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        {"truncated at the end", "ok\xF0\x9F\x98", "ok" + R},
        {"lone continuation", "\x80", R},
        {"highest scalar value", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"C1 and F5 leads", "\xC1\xBF\xF5\x80", times(4, R)},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::decode_utf8_lossy(c.bytes), c.text) << c.what;
        EXPECT_EQ(text::is_valid_utf8(c.bytes), c.bytes == c.text) << c.what;
    }
}

}  // namespace
