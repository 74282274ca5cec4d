#include "tests/tool_limits.hpp"

#include <gtest/gtest.h>

#include "selftest/support/scoped_env.hpp"

namespace {

TEST(ToolTimeoutTest, ReadsWholeSecondsWithTheRunnersNumberRule) {
    struct Case {
        std::optional<std::string> value;
        std::uint64_t seconds;
        std::optional<std::string> rejection;
    };
    const Case cases[] = {
        {std::nullopt, 120, std::nullopt},
        {"0", 0, std::nullopt},
        {"7", 7, std::nullopt},
        {"+3", 3, std::nullopt},
        {"", 120,
         "PRIMER_TOOL_TIMEOUT is ``, should be a whole number of seconds (0 for no limit): "
         "cannot parse integer from empty string"},
        {"1.5", 120,
         "PRIMER_TOOL_TIMEOUT is `1.5`, should be a whole number of seconds (0 for no limit): "
         "invalid digit found in string"},
        {"-1", 120,
         "PRIMER_TOOL_TIMEOUT is `-1`, should be a whole number of seconds (0 for no limit): "
         "invalid digit found in string"},
        {"4294967296", 120,
         "PRIMER_TOOL_TIMEOUT is `4294967296`, should be a whole number of seconds (0 for no "
         "limit): number too large to fit in target type"},
    };
    for (const Case& c : cases) {
        selftest::ScopedEnv env("PRIMER_TOOL_TIMEOUT", c.value);
        const suite::ToolTimeout timeout = suite::tool_timeout();
        const std::string what = c.value.value_or("(unset)");
        EXPECT_EQ(timeout.seconds, c.seconds) << what;
        EXPECT_EQ(timeout.rejection, c.rejection) << what;
    }
    selftest::ScopedEnv none("PRIMER_TOOL_TIMEOUT", "0");
    EXPECT_EQ(suite::tool_timeout().limit(), std::nullopt);
    selftest::ScopedEnv two("PRIMER_TOOL_TIMEOUT", "2");
    EXPECT_EQ(suite::tool_timeout().limit(), std::chrono::milliseconds(2000));
}

// Without PRIMER_TOOL_TIMEOUT, a test driver's deadline bounds each run: the runs that all
// hang, one after another, end a margin before the deadline, in time for the report.
TEST(ToolTimeoutTest, ATestDriversDeadlineIsSharedByTheRunsUnlessPrimerToolTimeoutIsSet) {
    struct Case {
        std::optional<std::string> deadline;
        std::optional<std::string> explicit_limit;
        std::optional<std::chrono::milliseconds> limit;
        std::string described;  // or the rejection
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {"6", std::nullopt, milliseconds(625),
         "0.625 s (a share of TEST_TIMEOUT=6, PRIMER_TOOL_TIMEOUT unset)"},
        {"60", std::nullopt, milliseconds(6750),
         "6.75 s (a share of TEST_TIMEOUT=60, PRIMER_TOOL_TIMEOUT unset)"},
        {"300", std::nullopt, milliseconds(33750),
         "33.75 s (a share of TEST_TIMEOUT=300, PRIMER_TOOL_TIMEOUT unset)"},
        {"1", std::nullopt, milliseconds(62),
         "0.062 s (a share of TEST_TIMEOUT=1, PRIMER_TOOL_TIMEOUT unset)"},
        // Eternal: never more than the limit without a deadline.
        {"3600", std::nullopt, milliseconds(120000),
         "120 s (a share of TEST_TIMEOUT=3600, PRIMER_TOOL_TIMEOUT unset)"},
        {"60", "2", milliseconds(2000), "2 s (PRIMER_TOOL_TIMEOUT)"},
        {"60", "0", std::nullopt, "0 s (PRIMER_TOOL_TIMEOUT)"},
        {"", std::nullopt, milliseconds(120000), "120 s (PRIMER_TOOL_TIMEOUT)"},
        {"0", std::nullopt, milliseconds(120000), "120 s (PRIMER_TOOL_TIMEOUT)"},
        {"1.5", std::nullopt, milliseconds(120000),
         "TEST_TIMEOUT is `1.5`, should be a whole number of seconds: invalid digit found in "
         "string"},
        {"1.5", "3", milliseconds(3000), "3 s (PRIMER_TOOL_TIMEOUT)"},
    };
    for (const Case& c : cases) {
        selftest::ScopedEnv deadline("TEST_TIMEOUT", c.deadline);
        selftest::ScopedEnv explicit_limit("PRIMER_TOOL_TIMEOUT", c.explicit_limit);
        const suite::ToolTimeout timeout = suite::tool_timeout();
        const std::string what =
            c.deadline.value_or("(unset)") + " and " + c.explicit_limit.value_or("(unset)");
        EXPECT_EQ(timeout.limit(), c.limit) << what;
        EXPECT_EQ(timeout.rejection.value_or(timeout.described()), c.described) << what;
    }
    // Every run that hangs, one after another, ends a margin before the deadline.
    for (std::uint64_t seconds : {1u, 2u, 6u, 10u, 60u, 300u, 900u}) {
        const auto all_runs = suite::engine_deadline_share(seconds) * suite::TOOL_RUNS_AT_MOST;
        EXPECT_LE(all_runs, std::chrono::milliseconds(seconds * 1000) * 9 / 10) << seconds;
    }
}

TEST(ShownOutputTest, ShowsTheStartAndHowMuchMoreThereWas) {
    EXPECT_EQ(suite::shown_output("short"), "short");
    EXPECT_EQ(suite::shown_output("bad \xff byte"), "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(suite::shown_output("kept", 10), "kept[... 10 more bytes]");
    const std::string long_text(suite::SHOWN_OUTPUT_BYTES + 100, 'y');
    EXPECT_EQ(suite::shown_output(long_text, 5),
              std::string(suite::SHOWN_OUTPUT_BYTES, 'y') + "[... 105 more bytes]");
    // The cut never splits a character.
    const std::string accented = std::string(suite::SHOWN_OUTPUT_BYTES - 1, 'a') + "\xC3\xA9z";
    EXPECT_EQ(suite::shown_output(accented),
              std::string(suite::SHOWN_OUTPUT_BYTES - 1, 'a') + "[... 3 more bytes]");
}

TEST(ShownOutputTest, TheCutKeepsEveryCharacterThatFits) {
    const std::string fill(suite::SHOWN_OUTPUT_BYTES - 1, 'a');
    // From the filler's last character on, so that a failure shows what matters.
    const auto shown_after_fill = [&](const std::string& stream) {
        return suite::shown_output(stream).substr(fill.size() - 1);
    };
    // A stray continuation byte right after the limit belongs to no character before it.
    EXPECT_EQ(shown_after_fill(fill + "b\xB0"), "ab[... 1 more bytes]");
    // An ill-formed start is a character of its own (one U+FFFD) and fits.
    EXPECT_EQ(shown_after_fill(fill + "\xE0\x80"), "a\xEF\xBF\xBD[... 1 more bytes]");
    // A stray byte that fits is shown, before a character that does not.
    EXPECT_EQ(shown_after_fill(fill + "\x80\xC3\xA9"), "a\xEF\xBF\xBD[... 2 more bytes]");
}

}  // namespace

namespace {

// A run the tool ended itself shows a real answer whole and a flood only in part, by the
// same rule as a run cut short.
TEST(ShownAnswerTest, ShowsARealAnswerWholeAndAFloodInPart) {
    const std::string answer(4 * 1024, 'r');
    EXPECT_EQ(suite::shown_answer(answer), answer);
    const std::string at_bound(suite::SHOWN_ANSWER_BYTES, 'b');
    EXPECT_EQ(suite::shown_answer(at_bound), at_bound);
    const std::string flood(suite::SHOWN_ANSWER_BYTES + 7, '\xFF');
    std::string shown;
    for (std::size_t i = 0; i < suite::SHOWN_ANSWER_BYTES; ++i)
        shown += "\xEF\xBF\xBD";
    EXPECT_EQ(suite::shown_answer(flood), shown + "[... 7 more bytes]");
}

}  // namespace
