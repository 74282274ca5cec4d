// Colour terminals: escape sequences from terminal descriptions, byte for byte, and the
// Windows console kind's text attributes.

#include <gtest/gtest.h>

#include "runner/terminal/terminfo.hpp"
#include "runner/terminal/terminfo_terminal.hpp"
#include "runner/terminal/windows_console_terminal.hpp"
#include "selftest/console/compiled_description.hpp"
#include "selftest/console/report_driving.hpp"
#include "selftest/console/system_descriptions.hpp"

namespace console_test {
namespace {

namespace cap = runner::terminfo_cap;

// Every colour the reports use, plus a bright one, each written as a coloured word.
void coloured_words(runner::ReportOutput& out, bool color_enabled) {
    for (unsigned color : {1u, 2u, 3u, 6u, 9u}) {
        auto written =
            runner::write_colored(out, "w" + std::to_string(color), color, color_enabled);
        EXPECT_TRUE(written.ok()) << color;
    }
}

// text is declared before out because locals are destroyed in reverse order: the string must
// outlive the sink that appends to it.
std::string through_description(const runner::TermInfo& info, bool color_enabled) {
    std::string text;
    auto out = runner::make_terminfo_terminal(std::make_unique<StringSink>(text), info);
    coloured_words(*out, color_enabled);
    return text;
}

// Empty when no description is found and also when parse_terminfo gets nothing from the bytes; the
// tests that call this skip in both cases.
std::optional<runner::TermInfo> system_terminfo(const std::string& name) {
    const std::optional<std::string> bytes = system_description(name);
    if (!bytes)
        return std::nullopt;
    return runner::parse_terminfo(*bytes);
}

TEST(TerminfoTerminal, WritesXtermColoursByteForByte) {
    const std::optional<runner::TermInfo> xterm = system_terminfo("xterm");
    if (!xterm)
        GTEST_SKIP() << "no xterm description installed";
    // Bright red falls back to red on an 8-colour terminal.
    EXPECT_EQ(through_description(*xterm, true),
              "\x1b[31mw1\x1b(B\x1b[m\x1b[32mw2\x1b(B\x1b[m\x1b[33mw3\x1b(B\x1b[m"
              "\x1b[36mw6\x1b(B\x1b[m\x1b[31mw9\x1b(B\x1b[m");
    EXPECT_EQ(through_description(*xterm, false), "w1w2w3w6w9");
}

TEST(TerminfoTerminal, WritesXterm256colorColoursByteForByte) {
    const std::optional<runner::TermInfo> xterm = system_terminfo("xterm-256color");
    if (!xterm)
        GTEST_SKIP() << "no xterm-256color description installed";
    // This description can show bright red itself: colour 9 becomes 91, which is 90 + (9 - 8),
    // where the 8-colour xterm above folds it to 31.
    EXPECT_EQ(through_description(*xterm, true),
              "\x1b[31mw1\x1b(B\x1b[m\x1b[32mw2\x1b(B\x1b[m\x1b[33mw3\x1b(B\x1b[m"
              "\x1b[36mw6\x1b(B\x1b[m\x1b[91mw9\x1b(B\x1b[m");
    std::string text;
    auto out = runner::make_terminfo_terminal(std::make_unique<StringSink>(text), *xterm);
    // Colours from 16 up take another form of the sequence, 38;5;n, which the five colours above
    // do not reach.
    auto changed = out->set_foreground(200);
    ASSERT_TRUE(changed.ok());
    EXPECT_TRUE(changed.value());
    EXPECT_EQ(text, "\x1b[38;5;200m");
}

TEST(TerminfoTerminal, MinttyBuiltInUsesPlainSgrSequences) {
    EXPECT_EQ(through_description(runner::msyscon_builtin_terminfo(), true),
              "\x1b[31mw1\x1b[0m\x1b[32mw2\x1b[0m\x1b[33mw3\x1b[0m\x1b[36mw6\x1b[0m"
              "\x1b[31mw9\x1b[0m");
}

// EXPECT_TRUE is used because the fatal ASSERT macros do not compile in a function that returns a
// value. After a failed parse the caller goes on with an empty TermInfo, and the recorded failure
// still fails the test.
runner::TermInfo compiled(const DescriptionSource& source) {
    auto info = runner::parse_terminfo(compile_description(source));
    EXPECT_TRUE(info.has_value());
    return info.value_or(runner::TermInfo{});
}

TEST(TerminfoTerminal, WithoutColourCapabilitiesOnlyResets) {
    // colors is set, but without setab the terminal counts as having no colours.
    DescriptionSource source;
    source.numbers = {{cap::COLORS, 8}};
    source.strings = {{cap::SGR0, "<sgr0>"}, {cap::SETAF, "<setaf %p1%d>"}};
    const runner::TermInfo info = compiled(source);
    std::string text;
    auto out = runner::make_terminfo_terminal(std::make_unique<StringSink>(text), info);
    // A terminal without colours is not an error: the call is ok, its value is false, and setaf
    // stays unused although it is present.
    auto changed = out->set_foreground(1);
    ASSERT_TRUE(changed.ok());
    EXPECT_FALSE(changed.value());
    EXPECT_EQ(text, "");
    auto reset = out->reset();
    ASSERT_TRUE(reset.ok());
    EXPECT_TRUE(reset.value());
    EXPECT_EQ(text, "<sgr0>");
    // write_colored resets after each word even when set_foreground had no effect, which is why
    // <sgr0> still follows the words.
    EXPECT_EQ(through_description(info, true), "w1<sgr0>w2<sgr0>w3<sgr0>w6<sgr0>w9<sgr0>");
}

TEST(TerminfoTerminal, ResetTakesSgr0ThenSgrThenOp) {
    struct Case {
        std::map<std::size_t, std::string> strings;
        std::optional<std::string> written;  // nothing: reset has no effect
    };
    // The second entry shows that sgr is expanded and not copied: its conditional writes 1 for a
    // nonzero first parameter and 0 otherwise, so B0 means that reset passes zero. In the last
    // entry bold alone offers no way to reset, so the call is ok, returns false and writes
    // nothing.
    const std::vector<Case> cases = {
        {{{cap::SGR0, "A"}, {cap::SGR, "B"}, {cap::OP, "C"}}, "A"},
        {{{cap::SGR, "B%?%p1%t1%e0%;"}, {cap::OP, "C"}}, "B0"},
        {{{cap::OP, "C"}}, "C"},
        {{{cap::BOLD, "bold"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        DescriptionSource source;
        source.strings = c.strings;
        std::string text;
        auto out =
            runner::make_terminfo_terminal(std::make_unique<StringSink>(text), compiled(source));
        auto reset = out->reset();
        ASSERT_TRUE(reset.ok());
        EXPECT_EQ(reset.value(), c.written.has_value());
        EXPECT_EQ(text, c.written.value_or(""));
    }
}

TEST(TerminfoTerminal, ColoursBeyondTheCountAreNotSet) {
    DescriptionSource source;
    source.numbers = {{cap::COLORS, 16}};
    // setab is only there so that the terminal counts as having colours; its text must not turn up
    // in the output.
    source.strings = {{cap::SETAF, "<%p1%d>"}, {cap::SETAB, "-"}};
    std::string text;
    auto out = runner::make_terminfo_terminal(std::make_unique<StringSink>(text), compiled(source));
    for (unsigned color : {9u, 15u, 16u, 40u}) {
        auto changed = out->set_foreground(color);
        ASSERT_TRUE(changed.ok());
        EXPECT_EQ(changed.value(), color < 16) << color;
    }
    // A 16-colour terminal shows bright colours as they are.
    EXPECT_EQ(text, "<9><15>");
}

TEST(TerminfoTerminal, AnUnexpandableCapabilityIsAnInvalidDataError) {
    DescriptionSource source;
    source.numbers = {{cap::COLORS, 8}};
    // %+ takes two values from the stack but only %p1 has been pushed, and %z is no terminfo
    // operator, so setting a colour and resetting each fail on their own.
    source.strings = {{cap::SETAF, "%p1%+"}, {cap::SETAB, "-"}, {cap::SGR0, "%z"}};
    std::string text;
    auto out = runner::make_terminfo_terminal(std::make_unique<StringSink>(text), compiled(source));
    auto written = runner::write_colored(*out, "ok", 2, true);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind(), platform::ErrorKind::InvalidData);
    // The colour is expanded before the word is written, so the error leaves the output empty and
    // not with an uncoloured word.
    EXPECT_EQ(text, "");
    auto reset = out->reset();
    ASSERT_FALSE(reset.ok());
    EXPECT_EQ(reset.error().kind(), platform::ErrorKind::InvalidData);
    // Without colour nothing is expanded, so nothing fails.
    EXPECT_TRUE(runner::write_colored(*out, "ok", 2, false).ok());
    EXPECT_EQ(text, "ok");
}

TEST(PlainOut, WritesWordsWithoutColour) {
    std::string text;
    auto out = runner::make_plain_out(std::make_unique<StringSink>(text));
    EXPECT_EQ(out->color_terminal(), nullptr);
    coloured_words(*out, true);
    EXPECT_EQ(text, "w1w2w3w6w9");
}

// Records the attributes a console terminal sets.
struct FakeConsole {
    std::optional<unsigned short> initial;
    std::vector<unsigned short> set;

    // Both lambdas hold the this pointer, so the FakeConsole must outlive the terminal and stay
    // where it is; the tests declare it first. An empty initial plays the part of a missing
    // console.
    runner::ConsoleAttributeAccess access() {
        return {[this] { return initial; }, [this](unsigned short a) { set.push_back(a); }};
    }
};

TEST(WindowsConsoleTerminal, SetsAttributesAndWritesOnlyText) {
    FakeConsole console;
    console.initial = 0x1E;  // bright yellow on blue
    std::string text;
    auto out =
        runner::make_windows_console_terminal(std::make_unique<StringSink>(text), console.access());
    // The low four bits are the foreground and the next four the background, so only the low digit
    // changes: colour 1 has bits 4 and gives 0x14, colour 9 has bits 12 and gives 0x1C, and each
    // reset brings back 0x1E.
    coloured_words(*out, true);
    EXPECT_EQ(text, "w1w2w3w6w9");
    // Each word: its colour on the default background, then the defaults again.
    EXPECT_EQ(console.set, (std::vector<unsigned short>{0x14, 0x1E, 0x12, 0x1E, 0x16, 0x1E, 0x13,
                                                        0x1E, 0x1C, 0x1E}));
}

TEST(WindowsConsoleTerminal, ResetsTheColourAfterAFailedWrite) {
    FakeConsole console;
    console.initial = 0x1E;
    auto out =
        runner::make_windows_console_terminal(std::make_unique<FailingSink>(0), console.access());
    // The sink fails on its first write, after the attribute has been set. write_colored must
    // still reset, and must report the write's error and not the reset's success.
    auto written = runner::write_colored(*out, "FAILED", 1, true);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind(), platform::ErrorKind::BrokenPipe);
    // Red was set for the word; the defaults come back although the word never arrived.
    EXPECT_EQ(console.set, (std::vector<unsigned short>{0x14, 0x1E}));
}

TEST(WindowsConsoleTerminal, DefaultsToWhiteOnBlackWithoutAConsole) {
    FakeConsole console;
    std::string text;
    auto out =
        runner::make_windows_console_terminal(std::make_unique<StringSink>(text), console.access());
    // With no attributes to read, 0x07 is the default: colour 6 has bits 3 and gives 0x03 on the
    // black background.
    auto changed = out->set_foreground(6);
    ASSERT_TRUE(changed.ok());
    EXPECT_TRUE(changed.value());
    auto reset = out->reset();
    ASSERT_TRUE(reset.ok());
    EXPECT_TRUE(reset.value());
    EXPECT_EQ(console.set, (std::vector<unsigned short>{0x03, 0x07}));
    coloured_words(*out, false);
    EXPECT_EQ(console.set.size(), 2u);
}

// Colour numbers keep red in bit 0 and blue in bit 2, while console attributes have them the other
// way round; green and brightness share their places. So 3 (0011) becomes 6 (0110) and 9 (1001)
// becomes 12 (1100), and swapping again gives the number back.
TEST(WindowsConsoleTerminal, MapsColoursToAttributeBitsAndBack) {
    const std::vector<std::pair<unsigned, unsigned short>> table = {
        {0, 0}, {1, 4},  {2, 2},   {3, 6},   {4, 1},  {5, 5},   {6, 3},   {7, 7},
        {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15},
    };
    for (const auto& [color, bits] : table) {
        EXPECT_EQ(runner::console_bits_of_color(color), bits) << color;
        EXPECT_EQ(runner::color_of_console_bits(bits), color) << color;
    }
}

}  // namespace
}  // namespace console_test
