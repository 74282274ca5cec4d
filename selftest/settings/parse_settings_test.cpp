/*
 * Checks how a command line and the runner's environment variables become settings or a rejection
 * text. Rejections are compared one by one with their exact text, while accepted command lines are
 * dumped into one transcript and compared with a golden file. Each parse runs under a ScopedEnv
 * made by runner_environment, so variables set on the developer's machine do not leak in. The last
 * two tests cover color_enabled and effective_threads, which work on finished settings.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "runner/options/settings.hpp"
#include "selftest/settings/runner_environment.hpp"
#include "selftest/support/golden.hpp"
#include "settings_dump.hpp"

namespace {

using settings_test::EnvSettings;
using settings_test::runner_environment;

// The empty value is deliberate: being set is what counts, and rows below also use "0" and "yes".
const EnvSettings UNLOCKED = {{"ALLOW_UNSTABLE_OPTIONS", ""}};

std::vector<std::string> command_line(const std::vector<std::string>& args) {
    // The program name takes position 0, as in argv. The arguments of a case therefore count from
    // 1, which is why the invalid byte after "--bogus" is reported as argument 2.
    std::vector<std::string> all = {"primer_first_install"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::string rejection_of(const std::vector<std::string>& args, const EnvSettings& env) {
    // Must stay alive until parsing is done, because the settings are read from the environment
    // during the call.
    selftest::ScopedEnv scope(runner_environment(env));
    const auto outcome = runner::parse_settings(command_line(args));
    if (const auto* rejected = std::get_if<runner::Rejected>(&outcome))
        return rejected->text;
    // An unexpected success returns the dumped outcome, so the failed comparison shows what was
    // parsed instead of just a missing error.
    return "(not rejected) " + settings_test::dump_outcome(outcome);
}

struct RejectionCase {
    std::vector<std::string> args;
    EnvSettings env;
    std::string expected;
};

// The common tail of the messages about unstable options. It is a std::string so that a literal
// can be joined to it with +.
const std::string GATE =
    " together with -X experimental, in builds that allow unstable features or with "
    "ALLOW_UNSTABLE_OPTIONS set";

// Besides the wording, the rows fix the order of the checks, since only one problem is reported.
// Grammar comes first, even before help: "--help --bogus" is rejected. The unstable options, the
// ignored modes, the threads, the colour and the format follow in that order, whatever the order
// on the command line.
TEST(ParseSettings, RejectsWithTheExactText) {
    // Several rows hold parser rules that are easy to break: names are not completed from a prefix
    // ("--lis"), case matters ("--List"), short options can be joined ("-qx" fails at x), and an
    // option that needs a value takes the next argument even if it looks like an option ("--format
    // --list"). A locked "--shuffle-seed abc" reports the lock and not the bad number.
    const RejectionCase cases[] = {
        // Grammar.
        {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"--lis"}, {}, "Unrecognized option: 'lis'"},
        {{"--List"}, {}, "Unrecognized option: 'List'"},
        {{"-x"}, {}, "Unrecognized option: 'x'"},
        {{"-qx"}, {}, "Unrecognized option: 'x'"},
        {{"-é"}, {}, "Unrecognized option: 'é'"},
        {{"--=x"}, {}, "Unrecognized option: ''"},
        {{"--bogus=1"}, {}, "Unrecognized option: 'bogus'"},
        {{"--format"}, {}, "Argument to option 'format' missing"},
        {{"--list", "--skip"}, {}, "Argument to option 'skip' missing"},
        {{"-X"}, {}, "Argument to option 'X' missing"},
        {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
        {{"--list="}, {}, "Option 'list' does not take an argument"},
        {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
        {{"-hh"}, {}, "Option 'help' given more than once"},
        {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
        {{"-Xexperimental", "-X", "experimental"}, UNLOCKED, "Option 'X' given more than once"},
        // Repetitions are reported in table order, not command-line order.
        {{"--format", "pretty", "--list", "--format", "terse", "--list"},
         {},
         "Option 'list' given more than once"},
        // Unlock.
        {{"-X", "experimental"},
         {},
         "the option `X` is only accepted in builds that allow unstable features, or with "
         "ALLOW_UNSTABLE_OPTIONS set"},
        {{"-Xother"}, UNLOCKED, "Unrecognized option to `X`"},
        {{"-X", "Experimental"}, UNLOCKED, "Unrecognized option to `X`"},
        // Unstable flags, in their fixed order.
        {{"--force-run-in-process"},
         {},
         "The \"force-run-in-process\" flag is only accepted" + GATE},
        {{"--exclude-should-panic"},
         {},
         "The \"exclude-should-panic\" flag is only accepted" + GATE},
        {{"--fail-fast"}, {}, "The \"fail-fast\" flag is only accepted" + GATE},
        {{"--report-time"}, {}, "The \"report-time\" flag is only accepted" + GATE},
        {{"--ensure-time"}, {}, "The \"ensure-time\" flag is only accepted" + GATE},
        {{"--ensure-time", "--fail-fast"}, {}, "The \"fail-fast\" flag is only accepted" + GATE},
        {{"--shuffle", "--exclude-should-panic"},
         {},
         "The \"exclude-should-panic\" flag is only accepted" + GATE},
        // The marker alone does not unlock.
        {{"--shuffle"}, UNLOCKED, "The \"shuffle\" flag is only accepted" + GATE},
        {{"--shuffle-seed", "abc"}, {}, "The \"shuffle-seed\" option is only accepted" + GATE},
        {{"--shuffle-seed", "abc", "-Xexperimental"},
         UNLOCKED,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        {{"--shuffle-seed=", "-Xexperimental"},
         UNLOCKED,
         "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
         "string)"},
        {{"--shuffle-seed=18446744073709551616", "-Xexperimental"},
         UNLOCKED,
         "argument for --shuffle-seed must be a number (error: number too large to fit in target "
         "type)"},
        // Ignored modes.
        {{"--ignored", "--include-ignored"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        // Threads.
        {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads="},
         {},
         "argument for --test-threads must be a number > 0 (error: cannot parse integer from "
         "empty string)"},
        {{"--test-threads", "-1"},
         {},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads", "99999999999999999999"},
         {},
         "argument for --test-threads must be a number > 0 (error: number too large to fit in "
         "target type)"},
        // Colour and format.
        {{"--color", "AUTO"}, {}, "argument for --color must be auto, always, or never (was AUTO)"},
        {{"--color="}, {}, "argument for --color must be auto, always, or never (was )"},
        {{"--format", "--list"},
         {},
         "argument for --format must be pretty, terse, json or junit (was --list)"},
        {{"--format=xml"},
         {},
         "argument for --format must be pretty, terse, json or junit (was xml)"},
        {{"--format", "json"}, {}, "The \"json\" format is only accepted" + GATE},
        {{"--format", "junit"}, UNLOCKED, "The \"junit\" format is only accepted" + GATE},
        // Earlier steps win over later ones.
        {{"--test-threads", "0", "--color", "x", "--ignored", "--include-ignored"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--color", "x", "--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
        {{"--format", "x", "--color", "x"},
         {},
         "argument for --color must be auto, always, or never (was x)"},
        // Invalid Unicode stops before any option is looked at.
        {{"--bogus", "\xff"}, {}, "argument 2 is not valid Unicode: \"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        // Names the failing row, since all rows share the one assertion below.
        SCOPED_TRACE(fmt::format("arguments: {}", fmt::join(c.args, " ")));
        EXPECT_EQ(rejection_of(c.args, c.env), c.expected);
    }
}

// There is no expected value here; it is in the golden file, at the same position in the
// transcript.
struct AcceptedCase {
    std::vector<std::string> args;
    EnvSettings env;
};

TEST(ParseSettings, DerivesTheSettings) {
    // These rows are parsed inside the test process, so values that end the process belong in the
    // probe tests. The pair "200,200" marks the edge of what is allowed: equal numbers pass, while
    // the probe tests have "500,200" as fatal. Adding, moving or removing a row changes the
    // transcript and so needs a new golden file.
    const AcceptedCase cases[] = {
        {{}, {}},
        {{"-q"}, {}},
        {{"-q", "--format", "pretty"}, {}},
        {{"--quiet", "--format=terse"}, {}},
        {{"--skip", "a", "--skip=b", "--skip", "-c"}, {}},
        {{"-", "", "beta", "--", "--list", "-q"}, {}},
        {{"--exact", "--list", "--ignored", "--show-output", "--color=never"}, {}},
        {{"--include-ignored", "--color", "always"}, {}},
        {{"--bench"}, {}},
        {{"--bench", "--test"}, {}},
        {{"--test-threads", "+4"}, {}},
        {{"--test-threads=18446744073709551615"}, {}},
        {{"--nocapture"}, {}},
        {{"--nocapture", "--no-capture"}, {}},
        {{}, {{"TEST_NOCAPTURE", "0"}}},
        {{}, {{"TEST_NOCAPTURE", ""}}},
        {{}, {{"TEST_NOCAPTURE", "no"}}},
        // Without the unlock the shuffle variables are not read.
        {{}, {{"TEST_SHUFFLE", "1"}, {"TEST_SHUFFLE_SEED", "not a number"}}},
        {{"-Xexperimental"}, {{"ALLOW_UNSTABLE_OPTIONS", ""}, {"TEST_SHUFFLE", "1"}}},
        {{"-Xexperimental"}, {{"ALLOW_UNSTABLE_OPTIONS", "0"}, {"TEST_SHUFFLE", "0"}}},
        {{"-X", "experimental", "--shuffle-seed", "+18446744073709551615"},
         {{"ALLOW_UNSTABLE_OPTIONS", "yes"}, {"TEST_SHUFFLE_SEED", "not a number"}}},
        {{"-Xexperimental"}, {{"ALLOW_UNSTABLE_OPTIONS", ""}, {"TEST_SHUFFLE_SEED", "7"}}},
        {{"-Xexperimental", "--shuffle", "--fail-fast", "--force-run-in-process",
          "--exclude-should-panic", "--format", "json"},
         {{"ALLOW_UNSTABLE_OPTIONS", ""}}},
        {{"-qXexperimental", "--format=junit"}, {{"ALLOW_UNSTABLE_OPTIONS", ""}}},
        {{"-Xexperimental", "--report-time"},
         {{"ALLOW_UNSTABLE_OPTIONS", ""}, {"TEST_TIME_UNIT", "200,200"}}},
        {{"-Xexperimental", "--ensure-time"},
         {{"ALLOW_UNSTABLE_OPTIONS", ""},
          {"TEST_TIME_UNIT", "+1,2"},
          {"TEST_TIME_INTEGRATION", "0,0"},
          {"TEST_TIME_DOCTEST", "3000,18446744073709551615"}}},
        // Thresholds are read only for the time options.
        {{"-Xexperimental"}, {{"ALLOW_UNSTABLE_OPTIONS", ""}, {"TEST_TIME_UNIT", "bad"}}},
    };
    // Collects all cases before the single comparison, so a difference shows up in the context of
    // its arguments and environment.
    std::string transcript;
    for (const auto& c : cases) {
        // Created anew for each row, so the variables of one case are gone before the next one is
        // set up.
        selftest::ScopedEnv scope(runner_environment(c.env));
        std::string env_text;
        // Lists only what the row sets, not the variables that were removed. A row with
        // TEST_NOCAPTURE set to 0 gives the line: env: TEST_NOCAPTURE="0". Quotes keep an empty
        // value visible.
        for (const auto& [name, value] : c.env)
            env_text += fmt::format(" {}=\"{}\"", name, value);
        transcript += fmt::format("== args: {}\n   env:{}\n", fmt::join(c.args, " "), env_text);
        transcript += settings_test::dump_outcome(runner::parse_settings(command_line(c.args)));
    }
    selftest::expect_golden("settings/accepted.txt", transcript);
}

TEST(ColorEnabled, FollowsTheModeAndCapture) {
    runner::RunSettings settings;
    settings.color = runner::ColorMode::Always;
    // Stays true for the whole test. Always must win over it, and it is also what makes the Auto
    // result independent of the terminal the test runs in.
    settings.no_capture = true;
    EXPECT_TRUE(runner::color_enabled(settings));
    settings.color = runner::ColorMode::Never;
    EXPECT_FALSE(runner::color_enabled(settings));
    // Auto never colours uncaptured runs, terminal or not.
    settings.color = runner::ColorMode::Auto;
    EXPECT_FALSE(runner::color_enabled(settings));
    // NO_COLOR leaves an explicit request alone (what it does to Auto needs a terminal:
    // see the console tests).
    selftest::ScopedEnv scope(runner_environment({{"NO_COLOR", "1"}}));
    // Auto was the last mode set, so Always has to be chosen again before the variable can be
    // tested against it.
    settings.color = runner::ColorMode::Always;
    EXPECT_TRUE(runner::color_enabled(settings));
}

// Each environment lives in its own block, so it is restored before the next one is applied. The
// same settings object is used throughout, and its test_threads stays empty after the reset.
TEST(EffectiveThreads, PrefersTheOptionThenTheVariableThenTheProcessors) {
    runner::RunSettings settings;
    {
        selftest::ScopedEnv scope(runner_environment({{"TEST_THREADS", "3"}}));
        // The option and the variable differ, 5 against 3, so the result tells which of them was
        // used.
        settings.test_threads = 5;
        EXPECT_EQ(runner::effective_threads(settings), 5u);
        settings.test_threads.reset();
        EXPECT_EQ(runner::effective_threads(settings), 3u);
    }
    {
        // The variable accepts a leading plus, as the option does.
        selftest::ScopedEnv scope(runner_environment({{"TEST_THREADS", "+2"}}));
        EXPECT_EQ(runner::effective_threads(settings), 2u);
    }
    selftest::ScopedEnv scope(runner_environment({}));
    // The processor count depends on the machine, so only the lower bound can be checked.
    EXPECT_GE(runner::effective_threads(settings), 1u);
}

}  // namespace
