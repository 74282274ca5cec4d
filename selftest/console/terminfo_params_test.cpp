// The terminfo parameter language.

#include <gtest/gtest.h>

#include "runner/terminal/terminfo_params.hpp"

namespace console_test {
namespace {

using runner::TerminfoParam;

struct Expansion {
    std::string capability;
    std::vector<TerminfoParam> params;
    std::string expected;
};

TEST(TerminfoParams, ExpandsTheLanguage) {
    const std::string xterm256_setaf =
        "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    const std::vector<Expansion> cases = {
        {"plain text", {}, "plain text"},
        {"\x1b[3%p1%dm", {2}, "\x1b[32m"},
        {"100%%", {}, "100%"},
        {xterm256_setaf, {1}, "\x1b[31m"},
        {xterm256_setaf, {9}, "\x1b[91m"},
        {xterm256_setaf, {200}, "\x1b[38;5;200m"},
        // Missing parameters are 0.
        {"%p1%d/%p9%d", {}, "0/0"},
        {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", {17, 5}, "22 12 85 3 2"},
        {"%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", {12, 10}, "8 14 6"},
        {"%p1%p2%=%d%p1%p2%>%d%p1%p2%<%d", {3, 4}, "001"},
        {"%p1%p2%A%d%p1%p2%O%d%p1%!%d%p2%~%d", {0, 4}, "011-5"},
        {"%{65}%c%'B'%c%'%'%d", {}, "AB37"},
        {"%i%p1%d;%p2%d;%p3%d", {1, 2, 3}, "2;3;3"},
        {"%p1%Pa%p2%PZ%gZ%d%ga%d", {7, 9}, "97"},
        {"%ga%d", {}, "0"},
        {"%p1%l%d:%p1%s", {std::string("hello")}, "5:hello"},
        {"[%p1%5d][%p1%:-5d][%p1%05d][%p1%:+d][%p1% d]", {42}, "[   42][42   ][00042][+42][ 42]"},
        {"[%p1%x][%p1%#x][%p1%X][%p1%#o][%p1%.4d]", {255}, "[ff][0xff][FF][0377][0255]"},
        {"[%p1%d][%p1%.0d]", {0}, "[0][]"},
        // '#' keeps an octal zero whose precision left no digit, as printf does.
        {"[%p1%#.0o][%p1%#.0x][%p1%#o]", {0}, "[0][][0]"},
        {"%p1%d", {-7}, "-7"},
        {"[%p1%05d][%p1%:-05d][%p1%05.1d][%p1%#06x]", {-42}, "[-0042][-42  ][  -42][0xffffffd6]"},
        {"[%p1%8.3s][%p1%:-6s]", {std::string("abcdef")}, "[     abc][abcdef]"},
        {"%?%p1%t yes%e no%;!", {1}, " yes!"},
        {"%?%p1%t yes%e no%;!", {0}, " no!"},
        {"%?%p1%tA%;B", {0}, "B"},
        // else-if chains and nesting
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {5}, "other"},
        {"%?%p1%t%?%p2%tBOTH%eONE%;%eNONE%;", {1, 0}, "ONE"},
        {"%?%p1%t%?%p2%tBOTH%eONE%;%eNONE%;", {0, 1}, "NONE"},
        // Arithmetic wraps in 32 bits rather than overflowing.
        {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
    };
    for (const Expansion& expansion : cases) {
        auto result = runner::expand_capability(expansion.capability, expansion.params);
        ASSERT_TRUE(result.ok()) << expansion.capability;
        EXPECT_EQ(result.value(), expansion.expected) << expansion.capability;
    }
}

TEST(TerminfoParams, RejectsWhatCannotBeExpanded) {
    const std::vector<std::pair<std::string, std::vector<TerminfoParam>>> cases = {
        {"%d", {}},      // stack underflow
        {"%p1%+", {1}},  // one operand short
        {"%p0%d", {}},   // parameters count from 1
        {"%pa", {}},
        {"%p1%p2%/", {1, 0}},  // division by zero
        {"%p1%p2%m", {1, 0}},
        {"%z", {}},    // unknown operator
        {"abc%", {}},  // lone % at the end
        {"%{12", {}},  // unterminated constant
        {"%{}", {}},
        {"%{99999999999}%d", {}},
        {"%'a", {}},                    // unterminated character constant
        {"%Pa", {}},                    // nothing to store
        {"%P1", {1}},                   // bad variable name
        {"%p1%s", {3}},                 // a number where a string is needed
        {"%p1%d", {std::string("x")}},  // and the other way round
        {"%p1%l", {3}},
        {"%p1%99999d", {1}},  // absurd width
        {"%p1%5", {1}},       // format without conversion
        {"%p1%:-5q", {1}},
        {"%{-1}%d", {}},
    };
    for (const auto& [capability, params] : cases) {
        auto result = runner::expand_capability(capability, params);
        ASSERT_FALSE(result.ok()) << capability;
        EXPECT_EQ(result.error().kind(), platform::ErrorKind::InvalidData) << capability;
    }
}

TEST(TerminfoParams, RefusesAnExpansionLongerThanAnyTerminalSequence) {
    // Nine bytes of description, 4 KiB of output each: a description file of a few dozen
    // KiB would otherwise write megabytes for every coloured word.
    std::string capability;
    for (int i = 0; i < 20; ++i)
        capability += "%p1%4096d";
    const auto result = runner::expand_capability(capability, {1});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::InvalidData);
    // Wide fields themselves still expand.
    const auto wide = runner::expand_capability("%p1%4096d", {1});
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(wide.value().size(), 4096u);
}

}  // namespace
}  // namespace console_test
