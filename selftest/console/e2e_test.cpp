// The text reports end to end through the fixture program: terse runs, colour through a
// terminal description, and the log file.

#include <gtest/gtest.h>

#include "platform/files/filesystem.hpp"
#include "selftest/console/system_descriptions.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/program_output.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scratch_dir.hpp"

namespace console_test {
namespace {

using platform::EnvEdit;

// Reports must not depend on the machine the tests run on.
std::vector<EnvEdit> clean_environment() {
    // Each name gets an edit without a value, where the caller's own edits carry one.
    std::vector<EnvEdit> env;
    for (const char* name :
         {"TEST_THREADS", "TEST_NOCAPTURE", "TEST_SHUFFLE", "TEST_SHUFFLE_SEED", "TEST_BACKTRACE",
          "TEST_MIN_STACK", "TEST_TIME_UNIT", "TEST_TIME_INTEGRATION", "TEST_TIME_DOCTEST",
          "ALLOW_UNSTABLE_OPTIONS", "FIXTURE_LONG_RUNNING_WARNING_MS", "TERM", "TERMINFO",
          "TERMINFO_DIRS", "MSYSCON"}) {
        env.push_back({name, std::nullopt});
    }
    return env;
}

// Gives the whole result as one text: the exit status line first, then stdout and stderr under
// headings of their own. A golden file compared with it therefore pins the exit status as well as
// the report.
std::string run_fixture(const std::vector<std::string>& args,
                        const std::vector<EnvEdit>& extra = {},
                        selftest::Order order = selftest::Order::AsWritten) {
    std::vector<EnvEdit> env = clean_environment();
    // Caller edits go after the clean ones. With TERM=xterm in extra, TERM appears twice, first
    // without a value and then as xterm, and the colour test below counts on the later edit taking
    // effect.
    env.insert(env.end(), extra.begin(), extra.end());
    const std::string program = selftest::built_program("runner_fixture_suite");
    return selftest::normalised_result(selftest::run_program(program, args, env), order, program);
}

// The golden field serves as both file stem and test name: "terse_listing" reads
// console/e2e_terse_listing.txt and names the case terse_listing.
struct Scenario {
    std::string golden;
    std::vector<std::string> args;
    // Output compared as written must come out in the same order on each run, so a scenario that
    // runs several tests needs --test-threads 1.
    selftest::Order order = selftest::Order::AsWritten;
};

// Instantiated cases run under the Terse/ prefix, so the plain tests below can share this suite
// name without a clash.
class TextReportsEndToEnd : public ::testing::TestWithParam<Scenario> {};

TEST_P(TextReportsEndToEnd, WritesTheGoldenOutput) {
    const Scenario& scenario = GetParam();
    selftest::expect_golden("console/e2e_" + scenario.golden + ".txt",
                            run_fixture(scenario.args, {}, scenario.order));
}

// The lambda at the end supplies the case names. googletest wants them unique and made of letters,
// digits and underscores, which limits what a golden field may hold.
INSTANTIATE_TEST_SUITE_P(
    Terse, TextReportsEndToEnd,
    ::testing::Values(
        Scenario{
            "terse_outcomes",
            {"--format", "terse", "--test-threads", "1", "outcome::", "ignored::", "capture::"}},
        Scenario{"terse_show_output",
                 {"-q", "--test-threads", "1", "--show-output", "capture::", "outcome::passes"}},
        Scenario{"terse_one_ignored_with_message", {"-q", "ignored::with_message"}},
        Scenario{"terse_benchmarks", {"-q", "--test-threads", "1", "--bench", "bench::"}},
        Scenario{"terse_listing", {"-q", "--list", "outcome::"}},
        // Colour is only automatic on a terminal; piped output stays plain.
        Scenario{"pretty_colour_auto_piped", {"--test-threads", "1", "outcome::passes"}}),
    [](const auto& param_info) { return param_info.param.golden; });

// The last check has no golden file of its own. It reads the one that the pretty_colour_auto_piped
// scenario compares with, so both must keep running the same tests.
TEST(TextReportsEndToEnd, ColourAlwaysWritesTheDescriptionsSequences) {
    const std::optional<std::string> dir = system_terminfo_dir();
    if (!dir)
        GTEST_SKIP() << "no system terminal descriptions";
    // The description is looked up in the directory just found, so the expected sequences are
    // those of the system's xterm entry.
    const std::vector<EnvEdit> xterm = {{"TERM", "xterm"}, {"TERMINFO_DIRS", *dir}};
    selftest::expect_golden("console/e2e_pretty_colour_always.txt",
                            run_fixture({"--color", "always", "--test-threads", "1",
                                         "outcome::passes", "outcome::fails_check", "ignored::"},
                                        xterm));
    selftest::expect_golden("console/e2e_terse_colour_always.txt",
                            run_fixture({"--color", "always", "-q", "--test-threads", "1",
                                         "outcome::passes", "outcome::fails_check", "ignored::"},
                                        xterm));
    // Colour that is asked for but not available on the terminal stays away too.
    EXPECT_EQ(run_fixture({"--color", "never", "--test-threads", "1", "outcome::passes"}, xterm),
              selftest::read_golden("console/e2e_pretty_colour_auto_piped.txt"));
}

TEST(TextReportsEndToEnd, LogFileHoldsOneLinePerFinishedTest) {
    selftest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string log = platform::join_path(dir.path(), "run.log");
    // Starting from a file with content shows that the run replaces it: had the program appended,
    // the old line would turn up in the comparison.
    ASSERT_TRUE(platform::write_file(log, "old content that must go\n").ok());
    const std::string output =
        run_fixture({"--logfile", log, "--test-threads", "1", "outcome::", "ignored::"});
    auto content = platform::read_file(log);
    ASSERT_TRUE(content.ok());
    // Console output and log share one golden file, split by a marker line.
    selftest::expect_golden("console/e2e_logfile.txt", output + "--- log file\n" + content.value());
}

TEST(TextReportsEndToEnd, LogFileThatCannotBeCreatedEndsTheRunBeforeAnyOutput) {
    selftest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The directory "missing" is not created, so opening a file inside it fails.
    const std::string log =
        platform::join_path(platform::join_path(dir.path(), "missing"), "run.log");
    const std::string output = run_fixture({"--logfile", log, "outcome::passes"});
    // Cutting at the stderr heading leaves the error wording unchecked. What remains must be
    // status 101 followed by an empty stdout section.
    EXPECT_EQ(output.substr(0, output.find("--- stderr")), "status: 101\n--- stdout\n");
}

}  // namespace
}  // namespace console_test
