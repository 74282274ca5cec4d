// The fixture program run end to end, its whole output compared with golden files.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "failure/debug_form.hpp"
#include "platform/errors/io_error.hpp"
#include "platform/files/filesystem.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/program_output.hpp"
#include "selftest/support/programs.hpp"

namespace {

using selftest::Order;

// Every scenario here that passes `-X experimental` also carries this edit. CLEAN_ENVIRONMENT
// lists the same variable without a value, so this one has to come later in the combined list.
const platform::EnvEdit UNLOCKED{"ALLOW_UNSTABLE_OPTIONS", "1"};
// Reports must not depend on the machine the tests run on.
const std::vector<platform::EnvEdit> CLEAN_ENVIRONMENT = {
    {"TEST_THREADS", std::nullopt},
    {"TEST_NOCAPTURE", std::nullopt},
    {"TEST_SHUFFLE", std::nullopt},
    {"TEST_SHUFFLE_SEED", std::nullopt},
    {"TEST_BACKTRACE", std::nullopt},
    {"TEST_MIN_STACK", std::nullopt},
    {"TEST_TIME_UNIT", std::nullopt},
    {"TEST_TIME_INTEGRATION", std::nullopt},
    {"TEST_TIME_DOCTEST", std::nullopt},
    {"ALLOW_UNSTABLE_OPTIONS", std::nullopt},
    {"FIXTURE_LONG_RUNNING_WARNING_MS", std::nullopt},
};

// One run of the fixture program and the file its result is compared with. Trailing members may be
// left out, but reaching `order` means spelling out `env`, hence the bare `{}` in multi_threaded.
struct Scenario {
    // Serves as file stem and as the parameter's test name, so it may hold only letters, digits
    // and underscores and must be unique within its instantiation.
    const char* golden;
    std::vector<std::string> args;
    // Edits added on top of CLEAN_ENVIRONMENT, not a whole environment.
    std::vector<platform::EnvEdit> env = {};
    // Completion is for runs where several threads make the finishing order vary.
    Order order = Order::AsWritten;
};

// Runs the fixture directly, without a shell, and returns the normalised text that the golden file
// must equal.
std::string run_fixture(const Scenario& scenario) {
    // Works on a copy, so one scenario's edits cannot reach the next.
    std::vector<platform::EnvEdit> env = CLEAN_ENVIRONMENT;
    // The scenario's edits go last because they may repeat a name: fatal_test_threads yields
    // TEST_THREADS first without a value, then as "many".
    env.insert(env.end(), scenario.env.begin(), scenario.env.end());
    const std::string program = selftest::built_program("runner_fixture_suite");
    const auto output = selftest::run_program(program, scenario.args, env);
    return selftest::normalised_result(output, scenario.order, program);
}

// Adds nothing to the gtest base; it exists so that the instantiations below share a single test
// body.
class FixtureProgram : public ::testing::TestWithParam<Scenario> {};

// The scenario "help", for example, is compared with fixture_suite/help.txt.
TEST_P(FixtureProgram, WritesItsGoldenOutput) {
    const Scenario& scenario = GetParam();
    selftest::expect_golden(std::string("fixture_suite/") + scenario.golden + ".txt",
                            run_fixture(scenario));
}

// Default tail for `args`. With a single worker the tests finish one after another, which lets
// most scenarios keep Order::AsWritten.
const std::vector<std::string> ONE_THREAD = {"--test-threads", "1"};

// Joins filters and options with a tail: `args({"bench::"})` gives "bench::", "--test-threads",
// "1". A second argument replaces the default tail instead of adding to it, so it has to name the
// thread count itself.
std::vector<std::string> args(std::initializer_list<std::string> first,
                              const std::vector<std::string>& rest = ONE_THREAD) {
    std::vector<std::string> all(first);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Scenarios without `args` send their arguments bare. For fatal_test_threads this matters: with no
// --test-threads on the command line, the unusable value in TEST_THREADS is the only thread count
// given.
INSTANTIATE_TEST_SUITE_P(
    ExitStatuses, FixtureProgram,
    ::testing::Values(Scenario{"help", {"--help"}}, Scenario{"listing", {"--list"}},
                      Scenario{"passing_run", args({"outcome::passes", "slow::quick"})},
                      Scenario{"failing_run", args({"outcome::fails_check", "outcome::passes"})},
                      Scenario{"rejected_option", {"--no-such-option"}},
                      Scenario{
                          "fatal_test_threads", {"outcome::passes"}, {{"TEST_THREADS", "many"}}},
                      Scenario{"empty_selection", {"no test has this name"}}),
    [](const auto& param_info) { return std::string(param_info.param.golden); });

// Filters are mostly whole name prefixes, so a new table entry under such a prefix changes that
// golden file too. The two time scenarios pair a test that sleeps 150 ms with one that returns at
// once.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FixtureProgram,
    ::testing::Values(
        Scenario{"outcome_group", args({"outcome::"})},
        Scenario{"should_panic_rows", args({"panics::"})}, Scenario{"ignored", args({"ignored::"})},
        Scenario{"ignored_included", args({"ignored::", "--include-ignored"})},
        Scenario{"doc_names", args({"docs/"})},
        Scenario{"ensure_time",
                 args({"-X", "experimental", "--ensure-time", "slow::over", "slow::quick"}),
                 {UNLOCKED}},
        Scenario{"report_time_only",
                 args({"-X", "experimental", "--report-time", "slow::over", "slow::quick"}),
                 {UNLOCKED}}),
    [](const auto& param_info) { return std::string(param_info.param.golden); });

// The 200 ms warning limit lies between slow::quick, which returns at once, and
// slow::long_running, which sleeps 800 ms, so only the latter can exceed it. The same sleep lets
// fail_fast_two_threads keep Order::AsWritten: fails_check is done long before its neighbour.
INSTANTIATE_TEST_SUITE_P(
    Execution, FixtureProgram,
    ::testing::Values(Scenario{"multi_threaded",
                               args({"outcome::passes", "outcome::fails_check", "slow::", "docs/"},
                                    {"--test-threads", "4"}),
                               {},
                               Order::Completion},
                      Scenario{"fail_fast_single_thread",
                               args({"-X", "experimental", "--fail-fast", "outcome::"}),
                               {UNLOCKED}},
                      Scenario{"fail_fast_two_threads",
                               args({"-X", "experimental", "--fail-fast", "outcome::fails_check",
                                     "slow::long_running"},
                                    {"--test-threads", "2"}),
                               {UNLOCKED}},
                      Scenario{"long_running_warning",
                               args({"slow::long_running", "slow::quick"}, {"--test-threads", "2"}),
                               {{"FIXTURE_LONG_RUNNING_WARNING_MS", "200"}},
                               Order::Completion},
                      Scenario{"long_running_single_thread",
                               args({"slow::long_running"}),
                               {{"FIXTURE_LONG_RUNNING_WARNING_MS", "200"}}},
                      Scenario{"bench", args({"--bench", "bench::", "outcome::passes"})},
                      Scenario{"bench_as_tests", args({"bench::"})},
                      Scenario{"bench_with_tests",
                               args({"--bench", "--test", "bench::", "outcome::passes"})}),
    [](const auto& param_info) { return std::string(param_info.param.golden); });

// Capture is switched off by option and by variable in separate scenarios, since each is its own
// way in. The aborting test runs both with and without capture because it prints a line before the
// process dies.
INSTANTIATE_TEST_SUITE_P(
    Capture, FixtureProgram,
    ::testing::Values(
        Scenario{"capture_show_output", args({"capture::", "--show-output"})},
        Scenario{"capture_off", args({"capture::", "--no-capture"})},
        Scenario{"capture_off_by_environment",
                 args({"capture::prints_and_passes"}),
                 {{"TEST_NOCAPTURE", "1"}}},
        Scenario{"test_threads_inherit_capture", args({"threads::", "--show-output"})},
        // The test's captured output is shown before the process ends.
        Scenario{"failure_that_cannot_propagate", args({"aborts::"})},
        Scenario{"failure_that_cannot_propagate_uncaptured", args({"aborts::", "--no-capture"})}),
    [](const auto& param_info) { return std::string(param_info.param.golden); });

#ifndef _WIN32
// Standard output that cannot be written: through a shell, which the Windows build lacks.
std::string run_fixture_through_shell(const std::string& script,
                                      const std::vector<std::string>& fixture_args) {
    const std::string program = selftest::built_program("runner_fixture_suite");
    // With `sh -c`, the operand after the script becomes `$0` and the rest become `$@`. The
    // program path and its arguments therefore reach the fixture without being quoted into the
    // script text.
    std::vector<std::string> shell_args = {"-c", script, program};
    shell_args.insert(shell_args.end(), fixture_args.begin(), fixture_args.end());
    // The shell is what gets started, so the status seen here is the script's; each script decides
    // how the fixture's own status gets out.
    const auto output = selftest::run_program("/bin/sh", shell_args, CLEAN_ENVIRONMENT);
    return selftest::normalised_result(output, Order::AsWritten, program);
}

// The fixture's status goes to standard error; the pipeline's own status is the reader's.
constexpr const char* READER_CLOSES_AT_ONCE =
    R"({ "$0" "$@"; echo "fixture status: $?" >&2; } | true)";
// `exec` replaces the shell with the fixture, so its exit status is reported directly. Writes to
// /dev/full fail for lack of space.
constexpr const char* FULL_DEVICE = R"(exec "$0" "$@" > /dev/full)";

// `true` exits without reading anything. The fixture's status is compared only as part of the
// golden text, through the line echoed to standard error.
TEST(UnwritableStandardOutput, ReaderClosingThePipeEndsTheRunWithStatus101) {
    // The slow test makes sure the reader is gone before the result line is written.
    selftest::expect_golden(
        "fixture_suite/stdout_closed_early.txt",
        run_fixture_through_shell(READER_CLOSES_AT_ONCE, args({"slow::over_unit_critical"})));
}

// No slow test is needed here: the device refuses output from the start, so there is no race with
// a reader.
TEST(UnwritableStandardOutput, FullDeviceEndsARunWithStatus101) {
    selftest::expect_golden("fixture_suite/stdout_full_run.txt",
                            run_fixture_through_shell(FULL_DEVICE, args({"outcome::passes"})));
}

// Listing runs no test, so this covers a failed write outside a test run.
TEST(UnwritableStandardOutput, FullDeviceEndsAListingWithStatus101) {
    selftest::expect_golden("fixture_suite/stdout_full_listing.txt",
                            run_fixture_through_shell(FULL_DEVICE, {"--list"}));
}
#else
// Windows reports a reader that went away with one of three codes, depending on the moment
// it left, each with the system's own text; the record must still name BrokenPipe.
std::string with_pipe_gone_record_named(std::string text) {
    // Each record is built in full, with its code, kind and system message. A record with another
    // kind matches none of them, stays as it is and makes the golden comparison fail.
    for (const int code : {109, 232, 233}) {
        // Doubled braces are fmt's escape for single ones.
        const std::string record =
            fmt::format("Os {{ code: {}, kind: BrokenPipe, message: {} }}", code,
                        failure::debug_text(platform::os_error_message(code)));
        // The search resumes at the start of the replacement, yet it ends: the replacement has
        // `<pipe gone>` where the record has a number, so it cannot match again.
        for (auto at = text.find(record); at != std::string::npos; at = text.find(record, at))
            text.replace(at, record.size(),
                         "Os { code: <pipe gone>, kind: BrokenPipe, message: "
                         "<system text> }");
    }
    return text;
}

// A run of the fixture behind early_closing_reader, which takes the place of the shell pipeline.
struct ClosedReaderCase {
    const char* golden;
    // Kept as text because it is passed on unchanged as the reader's first argument; "0" closes
    // the pipe before the fixture starts.
    const char* lines_before_closing;
    std::vector<std::string> fixture_args;
};

class ClosedReader : public ::testing::TestWithParam<ClosedReaderCase> {};

// The fixture's standard output is a pipe whose reader closes after the given number of
// lines; the run ends as on POSIX, with one error line and status 101.
TEST_P(ClosedReader, EndsTheFixtureWithAnErrorLineAndStatus101) {
    const ClosedReaderCase& c = GetParam();
    const std::string program = selftest::built_program("runner_fixture_suite");
    // The order is fixed by the reader's command line: line count, program, then the program's own
    // arguments.
    std::vector<std::string> reader_args = {c.lines_before_closing, program};
    reader_args.insert(reader_args.end(), c.fixture_args.begin(), c.fixture_args.end());
    // The reader returns 0 once it has obtained the fixture's status, so that status shows up as
    // its "fixture status" line on standard error and not as the exit status of this run.
    const auto output = selftest::run_program(selftest::built_program("early_closing_reader"),
                                              reader_args, CLEAN_ENVIRONMENT);
    selftest::expect_golden(std::string("fixture_suite/") + c.golden + ".txt",
                            with_pipe_gone_record_named(
                                selftest::normalised_result(output, Order::AsWritten, program)));
}

// The slow test makes sure the reader is gone before the result line is written.
INSTANTIATE_TEST_SUITE_P(
    UnwritableStandardOutput, ClosedReader,
    ::testing::Values(ClosedReaderCase{"stdout_closed_while_listing_windows", "0", {"--list"}},
                      ClosedReaderCase{"stdout_closed_before_run_windows", "0",
                                       args({"slow::over_unit_critical"})},
                      ClosedReaderCase{"stdout_closed_after_first_line_windows", "2",
                                       args({"slow::over_unit_critical"})}),
    [](const auto& param_info) { return std::string(param_info.param.golden); });
#endif

}  // namespace
