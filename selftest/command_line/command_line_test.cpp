// Splitting the Windows command line, by the C runtime's rules, and the quoting that
// inverts it. Runs on every system: the splitter is portable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/command_line.hpp"

namespace {

using Arguments = std::vector<std::u16string>;

struct SplitCase {
    const char16_t* line;
    Arguments expected;  // the program name first
};

// The documented examples (each after a program name), and the program name's own rules.
const SplitCase SPLIT_CASES[] = {
    {uR"(p "a b c" d e)", {u"p", u"a b c", u"d", u"e"}},
    {uR"(p "ab\"c" "\\" d)", {u"p", uR"(ab"c)", uR"(\)", u"d"}},
    {uR"(p a\\\b d"e f"g h)", {u"p", uR"(a\\\b)", u"de fg", u"h"}},
    {uR"(p a\\\"b c d)", {u"p", uR"(a\"b)", u"c", u"d"}},
    {uR"(p a\\\\"b c" d e)", {u"p", uR"(a\\b c)", u"d", u"e"}},
    {uR"(p a"b"" c d)", {u"p", uR"(ab" c d)"}},
    // Separators: runs of spaces and tabs, at either end too; other white space is text.
    {u"p \t a\t\tb  ", {u"p", u"a", u"b"}},
    {u"p a\nb\vc", {u"p", u"a\nb\vc"}},
    // Empty arguments are written as a pair of quotes; an unclosed quote runs to the end.
    {uR"(p "" a "")", {u"p", u"", u"a", u""}},
    {uR"(p "a b)", {u"p", u"a b"}},
    {uR"(p ")", {u"p", u""}},
    // Backslashes before the end of the line or a separator are literal.
    {uR"(p a\\ b\)", {u"p", uR"(a\\)", uR"(b\)"}},
    {uR"(p "a\\" b)", {u"p", uR"(a\)", u"b"}},
    // Two quotes: a literal quote inside a quoted part, an empty quoted part outside one.
    {uR"(p """")", {u"p", uR"(")"}},
    {uR"(p a""b)", {u"p", u"ab"}},
    {uR"(p "a""b""c")", {u"p", uR"(a"b"c)"}},
    // The program name: quotes group and are dropped, backslashes are plain, and it ends
    // at the first separator outside quotes.
    {uR"("C:\Program Files\zorbel.exe" hook-check)",
     {uR"(C:\Program Files\zorbel.exe)", u"hook-check"}},
    {uR"(C:\dir\"sub dir"\x.exe a)", {uR"(C:\dir\sub dir\x.exe)", u"a"}},
    {uR"(C:\a\\"b c)", {uR"(C:\a\\b c)"}},
    {uR"(a""b c)", {u"ab", u"c"}},
    {uR"(p\ a)", {uR"(p\)", u"a"}},
    // A line that starts with a separator has an empty program name.
    {u" a b", {u"", u"a", u"b"}},
    {u"", {u""}},
};

TEST(CommandLineSplit, FollowsTheRuntimesRules) {
    int index = 0;
    for (const SplitCase& c : SPLIT_CASES) {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        EXPECT_EQ(platform::split_command_line(std::u16string_view(c.line)), c.expected);
    }
}

TEST(CommandLineSplit, TakesBackWhatWasJoined) {
    const std::u16string program = uR"(C:\Program Files\tool dir\zorbel.exe)";
    const Arguments arguments = {
        u"",       u"plain",     u"two words", u"\t",    uR"(\)",         uR"(\\)",
        uR"(a\)",  uR"(a\\)",    uR"(")",      uR"(\")", uR"(\\")",       uR"("")",
        uR"(a"b)", uR"(a\"b c)", uR"(x\\y)",   u"a\nb",  u"\u00e9\u4e2d", uR"(" ")",
    };
    const std::u16string line =
        platform::join_command_line(std::u16string_view(program), arguments);
    Arguments expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(platform::split_command_line(std::u16string_view(line)), expected);
}

TEST(CommandLineSplit, WritesPlainArgumentsAsTheyAre) {
    const std::u16string line = platform::join_command_line(
        std::u16string_view(u"zorbel"), Arguments{u"hook-check", uR"(C:\dir\file)", u"a b"});
    EXPECT_EQ(line, uR"("zorbel" hook-check C:\dir\file "a b")");
}

TEST(CommandLineSplit, WorksOnTheSystemsWideCharacters) {
    EXPECT_EQ(platform::split_command_line(std::wstring_view(LR"("a b" "c\"d")")),
              (std::vector<std::wstring>{L"a b", LR"(c"d)"}));
}

}  // namespace
