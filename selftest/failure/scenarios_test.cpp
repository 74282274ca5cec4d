/*
 * Runs the failure_scenarios program as a child process and checks what it printed and how it
 * ended, which allows for scenarios that abort or fault. Most outputs go through describe, which
 * merges the end, stdout and stderr into one text without run-dependent or platform-dependent
 * parts, and are compared with golden files. Backtrace contents, the faulting writer and argument
 * passing are checked directly on the child's raw output.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/files/filesystem.hpp"
#include "selftest/failure/scenario_output.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/programs.hpp"

namespace {

using failure_test::normalise_report;
using failure_test::run_scenario;

// The helper's path as reports show it, in the form on every platform.
std::string with_forward_slashes(std::string text) {
    const std::string windows_path = "selftest\\failure\\failure_scenarios.cpp";
    // The replacement contains no backslash, so searching again from the same position cannot find
    // it and the loop ends.
    for (std::size_t at = text.find(windows_path); at != std::string::npos;
         at = text.find(windows_path, at))
        text.replace(at, windows_path.size(), "selftest/failure/failure_scenarios.cpp");
    return text;
}

// The abnormal end of abort_process: SIGABRT on POSIX, the fail-fast status on Windows.
bool ended_abnormally(const platform::ExitStatus& status) {
#ifdef _WIN32
    // The code is optional; an empty one compares unequal to any number, so a child without a code
    // gives false here.
    return status.code == 0xC0000409u;
#else
    return status.signal == SIGABRT;
#endif
}

std::string describe(const platform::ChildOutput& output) {
    // An abort is given the same words on every platform, which lets one golden file serve them
    // all; other ends keep their number, such as "exit 101".
    const std::string end = ended_abnormally(output.status)
                                ? "abnormal end"
                                : failure_test::describe_end(output.status);
    // No line break is added before the stderr heading. normalise_report keeps a missing final
    // line break, so stdout that lacks one runs into the heading and the golden file shows it.
    return with_forward_slashes("end: " + end + "\n--- stdout\n" +
                                normalise_report(output.stdout_bytes) + "--- stderr\n" +
                                normalise_report(output.stderr_bytes));
}

struct ScenarioCase {
    std::string scenario;
    std::vector<platform::EnvEdit> env;
    std::string golden;
};

TEST(FailureScenarios, WholeOutputsMatchTheirGoldenFiles) {
    // The two-captured rows pin down how TEST_BACKTRACE is read: unset and "0" give the same
    // output without a backtrace, "1" and the empty string both give the short one, and "full" the
    // full one. Empty is therefore not the same as unset.
    const std::vector<ScenarioCase> cases = {
        {"two-captured", {}, "failure/two_captured.txt"},
        {"two-captured", {{"TEST_BACKTRACE", "0"}}, "failure/two_captured.txt"},
        {"note-race", {}, "failure/note_race.txt"},
        {"long-text", {}, "failure/long_text.txt"},
        {"multi-line", {}, "failure/multi_line.txt"},
        {"unnamed-thread", {}, "failure/unnamed_thread.txt"},
        {"main-thread", {}, "failure/main_thread.txt"},
        {"raise-in-writer", {}, "failure/raise_in_writer.txt"},
        {"check-in-destructor", {}, "failure/check_in_destructor.txt"},
        {"check-in-noexcept", {}, "failure/check_in_noexcept.txt"},
        {"other-exception", {}, "failure/other_exception.txt"},
        {"two-captured", {{"TEST_BACKTRACE", "1"}}, "failure/two_captured_short_backtrace.txt"},
        {"two-captured", {{"TEST_BACKTRACE", ""}}, "failure/two_captured_short_backtrace.txt"},
        {"two-captured", {{"TEST_BACKTRACE", "full"}}, "failure/two_captured_full_backtrace.txt"},
        {"stream-routing", {}, "failure/stream_routing.txt"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the loop makes all of them share one source
        // line.
        SCOPED_TRACE(c.scenario + " -> " + c.golden);
        selftest::expect_golden(c.golden, describe(run_scenario(c.scenario, c.env)));
    }
}

TEST(FailureScenarios, ShortBacktraceShowsTheCheckAndTheTestOnly) {
    const auto output = run_scenario("backtrace", {{"TEST_BACKTRACE", "1"}});
    const std::string report = with_forward_slashes(output.stdout_bytes);
    const auto frames_start = report.find("stack backtrace:\n");
    // Fatal, because substr below would throw if the position were npos.
    ASSERT_NE(frames_start, std::string::npos) << report;
    const std::string frames = report.substr(frames_start);
    // Stops after "at ", as the file path and line number that follow depend on the build.
    const std::string expected_start =
        "stack backtrace:\n"
        "   0: scenario::failing_check\n"
        "             at ";
    EXPECT_EQ(frames.substr(0, expected_start.size()), expected_start) << frames;
    EXPECT_NE(frames.find("   1: scenario::test_body\n"), std::string::npos) << frames;
    // Frames are numbered from 0, so the check and the test body take 0 and 1, and a frame 2 would
    // be the caller, runner::run_test, that a short backtrace has to leave out.
    EXPECT_EQ(frames.find("   2: "), std::string::npos) << frames;
    EXPECT_EQ(frames.find("runner::"), std::string::npos) << frames;
    EXPECT_TRUE(
        frames.ends_with("note: Some details are omitted, run with `TEST_BACKTRACE=full` for a "
                         "verbose backtrace.\n"))
        << frames;
}

// Whatever goes wrong while a failure is reported, a fault in symbolising its backtrace for
// one, the process never ends as a success. On Windows it ends with the fault's status
// after a line naming the thread and after the exit clean-ups (which remove temporary
// homes); POSIX ends by the fault signal's default action.
TEST(FailureScenarios, AFaultWhileReportingNeverEndsAsSuccess) {
    const auto temp = platform::temp_dir();
    ASSERT_TRUE(temp.ok());
    // The random suffix keeps the directory apart from those of other runs, including any left
    // behind.
    const std::string directory = platform::join_path(
        temp.value(), "fault-while-reporting-" + std::to_string(std::random_device{}()));
    // The directory must exist before the child starts; otherwise its absence at the end would
    // prove nothing about the clean-up.
    ASSERT_TRUE(platform::create_private_dir(directory).ok());
    const auto output =
        run_scenario("fault-while-reporting", {{"SCENARIO_CLEANUP_DIR", directory}});
    EXPECT_FALSE(output.status.success());
    EXPECT_EQ(output.stdout_bytes, "");
#ifdef _WIN32
    EXPECT_EQ(output.status.code, 0xC0000005u);
    // regex_match has to cover the whole of stderr, so extra output before or after the line fails
    // the test too. The thread id and the address vary and are matched by pattern.
    EXPECT_TRUE(std::regex_match(output.stderr_bytes,
                                 std::regex("\nthread 'faulting_test' \\(\\d+\\) terminated: "
                                            "exception 0xc0000005 at 0x[0-9a-f]+ in "
                                            "failure_scenarios\\.exe\naborting\\.\n")))
        << output.stderr_bytes;
    EXPECT_FALSE(platform::path_exists(directory));
#endif
    (void)platform::remove_dir_all(directory);
}

TEST(FailureScenarios, ArgumentsArriveAsUtf8) {
    const std::vector<std::string> args = {"arguments", "plain", "gr\u00fc\u00dfe \u4e2d", "",
                                           "a \"quoted\" arg"};
    // Started directly, since run_scenario passes the scenario's name as the sole argument.
    const auto output = selftest::run_program(selftest::built_program("failure_scenarios"), args);
    // The empty argument must arrive as an argument of its own and shows as the empty line; the
    // quotes and spaces in the last one must not split it.
    EXPECT_EQ(output.stdout_bytes, "plain\ngr\u00fc\u00dfe \u4e2d\n\na \"quoted\" arg\n");
    EXPECT_EQ(output.status.code, 0u);
}

}  // namespace
