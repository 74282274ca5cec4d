/*
 * Checks that the JSON string writer adds a quoted and escaped string to the end of text the
 * caller already holds.
 */
#include "runner/report/json_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
    std::string text;
    std::string expected;
};

TEST(JsonString, EscapesByteByByte) {
    // The row of control bytes gives its length, 4, because its text begins with a NUL and would
    // otherwise be read as empty.
    const EscapeCase cases[] = {
        {"plain/slash", R"("plain/slash")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\b)", R"("a\\b")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
        {"\x7f", R"("\u007f")"},
        {" ~", R"(" ~")"},
        // Bytes of multi-byte characters, and even stray ones, are copied as they are.
        {"gr\xc3\xbc\xc3\x9f \xe2\x9c\x93 \x80\xff",
         "\"gr\xc3\xbc\xc3\x9f \xe2\x9c\x93 \x80\xff\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        std::string out = "prefix:";
        runner::append_json_string(out, c.text);
        EXPECT_EQ(out, "prefix:" + c.expected);
    }
}

}  // namespace
