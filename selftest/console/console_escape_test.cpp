// Outside text in the console reports: control characters shown, everything else as it is.

#include <gtest/gtest.h>

#include "runner/report/console_escape.hpp"

namespace {

// The leading < is already in out, so the result also shows that the text is appended and does not
// replace what was there.
std::string console_text(std::string_view text) {
    std::string out = "<";
    runner::append_console_text(out, text);
    return out + ">";
}

TEST(ConsoleEscape, ControlCharactersAreShownAndOrdinaryTextKept) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, caf\xC3\xA9 \xE2\x9C\x93 and a \\u{1b} written out", ""},
        {"tab\tand line feed\nkept", ""},
        {"CRLF kept\r\nlast\r\n", ""},
        {"\x1b]0;title\x07", "<\\u{1b}]0;title\\u{7}>"},
        {"\x1b[2J\x1b[8mhidden", "<\\u{1b}[2J\\u{1b}[8mhidden>"},
        {"fake\rreal", "<fake\\u{d}real>"},
        {"ends in CR\r", "<ends in CR\\u{d}>"},
        {"CR CR LF\r\r\n", "<CR CR LF\\u{d}\r\n>"},
        {"nul\0 del\x7F bs\x08 ff\x0C vt\x0B us\x1F"s,
         "<nul\\u{0} del\\u{7f} bs\\u{8} ff\\u{c} vt\\u{b} us\\u{1f}>"},
        {"C1: \xC2\x80 \xC2\x9B"
         "31m \xC2\x9F",
         "<C1: \\u{80} \\u{9b}31m \\u{9f}>"},
        {"not C1: \xC2\xA0 \xC2\xBF \xC3\x80 \xEF\xBF\xBD", ""},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(console_text(text), shown.empty() ? "<" + text + ">" : shown) << text;
}

}  // namespace
