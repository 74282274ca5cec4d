/*
 * Checks text::needs_debug_escape and text::is_white_space on hand-picked code points, several of
 * them on either side of a range's edge; a failure names the code point in hexadecimal.
 */
#include "text/unicode_tables.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct PropertyCase {
    char32_t point;
    bool expected;
};

// The plain space stays as it is while other separators such as U+00A0 are escaped. U+02FF and
// U+0300 straddle the start of the combining marks, and 0x110000 lies just past the last code
// point.
TEST(UnicodeTables, DebugEscapeFollowsCategoriesAndGraphemeExtend) {
    const PropertyCase cases[] = {
        {U'a', false},   {U' ', false},    {0x001F, true},   {0x007F, true},  {0x0085, true},
        {0x00A0, true},  {0x00AD, true},   {0x00E9, false},  {0x02FF, false}, {0x0300, true},
        {0x0301, true},  {0x0378, true},   {0x200D, true},   {0x2028, true},  {0x2029, true},
        {0x3000, true},  {0xD800, true},   {0xE000, true},   {0xFFFD, false}, {0x1F600, false},
        {0xE0100, true}, {0x10FFFF, true}, {0x110000, true}, {0x4E00, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::needs_debug_escape(c.point), c.expected)
            << std::hex << static_cast<std::uint32_t>(c.point);
}

// U+200A and U+200B are neighbours with different answers: zero width characters, U+FEFF among
// them, lack the property.
TEST(UnicodeTables, WhiteSpaceProperty) {
    const PropertyCase cases[] = {
        {0x0009, true}, {0x000D, true}, {0x0020, true}, {0x0085, true},  {0x00A0, true},
        {0x1680, true}, {0x2000, true}, {0x200A, true}, {0x200B, false}, {0x2028, true},
        {0x202F, true}, {0x205F, true}, {0x3000, true}, {U'a', false},   {0xFEFF, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::is_white_space(c.point), c.expected)
            << std::hex << static_cast<std::uint32_t>(c.point);
}

}  // namespace
