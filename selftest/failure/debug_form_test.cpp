/*
 * Pins the debug forms that failure messages show for texts, optionals, exit statuses and records.
 * Each function returns a plain string, so forms are built from one another: a record takes field
 * values that are already formatted.
 */
#include "failure/debug_form.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct TextCase {
    const char* what;
    std::string text;
    std::string debug;
};

TEST(DebugForm, TextsAreQuotedWithTheirEscapes) {
    const TextCase cases[] = {
        {"json", R"({"version":"9.9.9"})", R"("{\"version\":\"9.9.9\"}")"},
        {"tab and quotes", "\t'\"", R"("\t'\"")"},
        {"escape and delete", "\x1b\x7f", R"("\u{1b}\u{7f}")"},
        {"no-break space, e acute, em dash", "\u00a0\u00e9\u2014", "\"\\u{a0}\u00e9\u2014\""},
        {"combining acute", "e\u0301", R"("e\u{301}")"},
        {"empty", "", R"("")"},
        {"nul, cr, lf, backslash", std::string("\0\r\n\\", 4), R"("\0\r\n\\")"},
        {"space kept, ideographic space escaped", "a b\u3000", R"("a b\u{3000}")"},
        {"format and separators", "\u00ad\u200d\u2028\u2029",
         R"("\u{ad}\u{200d}\u{2028}\u{2029}")"},
        {"private use and unassigned", "\ue000\U0010ffff\u0378", R"("\u{e000}\u{10ffff}\u{378}")"},
        {"grapheme extend at or below U+02FF is not", "\u0300", R"("\u{300}")"},
        {"printable non-ASCII kept", "\u00fc\u4e2d\U0001f600", "\"\u00fc\u4e2d\U0001f600\""},
        {"ill-formed bytes become U+FFFD",
         "a\xff"
         "b",
         "\"a\ufffd"
         "b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure::debug_text(c.text), c.debug) << c.what;
}

TEST(DebugForm, OptionalTexts) {
    // An absent text and an empty one must stay distinguishable: None against Some("").
    EXPECT_EQ(failure::debug_optional(std::nullopt), "None");
    EXPECT_EQ(failure::debug_optional(std::string(R"({"version":"9.9.9"})")),
              R"(Some("{\"version\":\"9.9.9\"}"))");
    EXPECT_EQ(failure::debug_optional(std::string()), R"(Some(""))");
}

TEST(DebugForm, ExitStatuses) {
    EXPECT_EQ(failure::debug_exit_status({.code = 1, .signal = std::nullopt}),
              "ExitStatus(ExitStatus(1))");
    EXPECT_EQ(failure::debug_exit_status({.code = 0, .signal = std::nullopt}),
              "ExitStatus(ExitStatus(0))");
    // This code is larger than a signed 32-bit number can hold, so it must be kept and printed as
    // unsigned.
    EXPECT_EQ(failure::debug_exit_status({.code = 3221226505u, .signal = std::nullopt}),
              "ExitStatus(ExitStatus(3221226505))");
    EXPECT_EQ(failure::debug_exit_status({.code = std::nullopt, .signal = 6}),
              "ExitStatus(ExitStatus(signal: 6))");
}

TEST(DebugForm, Records) {
    // Field values are inserted as given. The path has quotes because debug_text added them, while
    // the 1 below stays bare.
    EXPECT_EQ(failure::debug_record("ToolNotFound", {{"path", failure::debug_text("/x/zorbel")}}),
              R"(ToolNotFound { path: "/x/zorbel" })");
    EXPECT_EQ(failure::debug_record("Pair", {{"a", "1"}, {"b", R"("two")"}}),
              R"(Pair { a: 1, b: "two" })");
    // A record without fields is its name alone, with no braces.
    EXPECT_EQ(failure::debug_record("Empty", {}), "Empty");
    EXPECT_EQ(failure::debug_record_unnamed("Wrapper", "7"), "Wrapper(7)");
}

}  // namespace
