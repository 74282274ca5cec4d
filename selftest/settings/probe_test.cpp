// Behaviour that ends or writes from the process: help on standard output, the --logfile
// warning and the fatal environment values, observed through the settings probe.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>
#include <string>
#include <vector>

#include "failure/debug_form.hpp"
#include "runner/options/help_text.hpp"
#include "selftest/settings/runner_environment.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/programs.hpp"

namespace {

using settings_test::EnvSettings;

// The child sees exactly the given runner variables, and no backtrace setting.
std::vector<platform::EnvEdit> child_environment(const EnvSettings& settings) {
    // Removals go in first and the given settings last. A variable such as TEST_THREADS can then
    // appear twice, and the tests count on its value taking effect after its removal.
    std::vector<platform::EnvEdit> edits;
    for (const std::string& name : settings_test::runner_variables()) {
        edits.push_back({name, std::nullopt});
    }
    edits.push_back({"TEST_BACKTRACE", std::nullopt});
    // This switch is not one of the runner's own variables, so it is removed separately; otherwise
    // a value in the parent's environment would reach probes that did not ask for it.
    edits.push_back({"PROBE_EFFECTIVE_THREADS", std::nullopt});
    for (const auto& [name, value] : settings)
        edits.push_back({name, value});
    return edits;
}

// Runs the probe as a child process, so an exit or a fatal error there becomes a status and two
// captured streams here.
platform::ChildOutput probe(const std::vector<std::string>& args, const EnvSettings& env = {}) {
    return selftest::run_program(selftest::built_program("settings_probe"), args,
                                 child_environment(env));
}

// Thread ids and source positions change from run to run or edit to edit; the file does not.
std::string normalised_report(std::string text) {
    // For example, thread 'main' (4711) becomes thread 'main' (ID).
    text = std::regex_replace(text, std::regex(R"(thread 'main' \(\d+\))"), "thread 'main' (ID)");
    // Accepts both path separators and writes a forward slash, so one golden file serves both:
    // runner\options\name.cpp:12:5 becomes runner/options/name.cpp:LINE:COL.
    text = std::regex_replace(text, std::regex(R"(runner[\\/](\w+)[\\/](\w+\.cpp):\d+:\d+)"),
                              "runner/$1/$2:LINE:COL");
    return text;
}

// The bad values "xml" and "x" would be rejected on their own. In the third row the bad value even
// comes before -h, so help is decided before option values are checked.
TEST(Probe, HelpGoesToStandardOutputAndWinsOverLaterErrors) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"--help", "--format", "xml"},
                                                 {"--color", "x", "-h"}}) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
        const auto out = probe(args);
        EXPECT_EQ(out.status.code, 0u);
        EXPECT_EQ(out.stderr_bytes, "");
        // A placeholder: the child prints its own program name, so the first line is checked only
        // by its start and end, and the remainder is compared exactly from the first line break
        // on.
        const std::string program = "PROGRAM";
        const std::string expected = runner::help_text(&program);
        const auto first_line_end = out.stdout_bytes.find('\n');
        // Stops the test here, because substr with npos as its start would throw.
        ASSERT_NE(first_line_end, std::string::npos);
        EXPECT_TRUE(out.stdout_bytes.starts_with("Usage: "));
        EXPECT_TRUE(
            out.stdout_bytes.substr(0, first_line_end).ends_with(" [OPTIONS] [FILTERS...]"));
        EXPECT_EQ(out.stdout_bytes.substr(first_line_end), expected.substr(expected.find('\n')));
    }
}

TEST(Probe, LogfileWarnsWithoutALineBreak) {
    const auto out = probe({"--logfile", "out.txt", "--list"});
    EXPECT_EQ(out.status.code, 0u);
    // Compares the whole stream, so a trailing line break would fail the test.
    EXPECT_EQ(out.stderr_bytes, "warning: `--logfile` is deprecated");
    // The line break in the pattern makes sure the value ends there.
    EXPECT_NE(out.stdout_bytes.find("  logfile: out.txt\n"), std::string::npos) << out.stdout_bytes;
}

TEST(Probe, NocaptureIsSilent) {
    const auto out = probe({"--nocapture"});
    EXPECT_EQ(out.status.code, 0u);
    EXPECT_EQ(out.stderr_bytes, "");
    EXPECT_NE(out.stdout_bytes.find("  no_capture: true\n"), std::string::npos) << out.stdout_bytes;
}

struct FatalCase {
    std::vector<std::string> args;
    EnvSettings env;
};

TEST(Probe, BadEnvironmentValuesAreFatalOnTheMainThread) {
    const EnvSettings unlocked = {{"ALLOW_UNSTABLE_OPTIONS", ""}};
    // Copies the unlocking environment and adds one variable, leaving the shared base unchanged
    // for the next row.
    auto with = [&](std::string name, std::string value) {
        EnvSettings env = unlocked;
        env.emplace_back(std::move(name), std::move(value));
        return env;
    };
    // The time rows cover a second number below the first, one number, three numbers, an empty
    // first number and a non-digit. The thread rows need PROBE_EFFECTIVE_THREADS, since parsing
    // alone does not read TEST_THREADS.
    const FatalCase cases[] = {
        {{"-Xexperimental"}, with("TEST_SHUFFLE_SEED", "abc")},
        {{"-Xexperimental"}, with("TEST_SHUFFLE_SEED", "-1")},
        {{"-Xexperimental", "--report-time"}, with("TEST_TIME_UNIT", "500,200")},
        {{"-Xexperimental", "--report-time"}, with("TEST_TIME_UNIT", "500")},
        {{"-Xexperimental", "--ensure-time"}, with("TEST_TIME_INTEGRATION", "1,x")},
        {{"-Xexperimental", "--ensure-time"}, with("TEST_TIME_DOCTEST", "1,2,3")},
        {{"-Xexperimental", "--report-time"}, with("TEST_TIME_UNIT", ",5")},
        {{}, {{"PROBE_EFFECTIVE_THREADS", "1"}, {"TEST_THREADS", "0"}}},
        {{}, {{"PROBE_EFFECTIVE_THREADS", "1"}, {"TEST_THREADS", "four"}}},
        {{}, {{"PROBE_EFFECTIVE_THREADS", "1"}, {"TEST_THREADS", ""}}},
    };
    std::string transcript;
    for (const auto& c : cases) {
        const auto out = probe(c.args, c.env);
        std::string env_text;
        for (const auto& [name, value] : c.env)
            env_text += fmt::format(" {}=\"{}\"", name, value);
        // Captured output is inserted without an added line break, so the stderr heading starts a
        // new line only if stdout is empty or ends with one.
        transcript +=
            fmt::format("== args: {}\n   env:{}\n-- status {}\n-- stdout\n{}-- stderr\n{}",
                        fmt::join(c.args, " "), env_text, failure::debug_exit_status(out.status),
                        out.stdout_bytes, normalised_report(out.stderr_bytes));
    }
    selftest::expect_golden("settings/fatal_environment.txt", transcript);
}

TEST(Probe, ThreadsComeFromTheVariableOnlyWhenARunAsksForThem) {
    auto out = probe({}, {{"PROBE_EFFECTIVE_THREADS", "1"}, {"TEST_THREADS", "3"}});
    EXPECT_EQ(out.status.code, 0u);
    EXPECT_EQ(out.stdout_bytes, "3\n");
    // The zero would be fatal if it were read, so a clean exit with 2 shows that the option keeps
    // the variable from being looked at.
    out = probe({"--test-threads", "2"}, {{"PROBE_EFFECTIVE_THREADS", "1"}, {"TEST_THREADS", "0"}});
    EXPECT_EQ(out.status.code, 0u);
    EXPECT_EQ(out.stdout_bytes, "2\n");
    // Parsing alone never looks at it.
    out = probe({}, {{"TEST_THREADS", "0"}});
    EXPECT_EQ(out.status.code, 0u);
    EXPECT_EQ(out.stderr_bytes, "");
}

}  // namespace
