/*
 * Checks the JUnit reporter, which gathers results as tests finish and puts them all into the
 * document when the run ends. run_report makes the calls in the order of a real run, checks the
 * writes and flushes after each stage, and returns the text for comparison with a golden file or a
 * literal. The remaining tests call the reporter directly to cover listings, a second end_run and
 * a failing output. As in a real run, begin_run must come first for the document to have its
 * declaration.
 */
#include "runner/report/junit_report.hpp"
#include "runner/report/reporters.hpp"

#include <gtest/gtest.h>

#include "selftest/machine_reports/report_fixtures.hpp"
#include "selftest/support/golden.hpp"

namespace {

using namespace std::chrono_literals;
using machine_reports::descriptor;
using machine_reports::finished;
using machine_reports::Recording;
using machine_reports::RecordingOut;
using runner::TestKind;

// No line feed follows the declaration, since the document is a single line that ends in its only
// line feed.
constexpr std::string_view DECLARATION = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// Drives a whole run and returns what was written; checks on the way that only begin_run
// and end_run write.
std::string run_report(const std::vector<runner::FinishedTest>& results,
                       const runner::RunTally& tally, Recording& recording) {
    const auto report = runner::make_junit_reporter(std::make_unique<RecordingOut>(recording));
    // The 7 has no place in the document: the literal text expected for the run of ignored tests
    // does not contain it.
    EXPECT_TRUE(report->begin_run(results.size(), 7).ok());
    EXPECT_EQ(recording.text(), DECLARATION);
    EXPECT_EQ(recording.flushes, 1);
    for (const auto& result : results) {
        EXPECT_TRUE(report->test_started(result.descriptor).ok());
        EXPECT_TRUE(report->test_running_long(result.descriptor).ok());
        EXPECT_TRUE(report->test_finished(result, tally).ok());
    }
    EXPECT_EQ(recording.writes.size(), 1u);
    auto all_passed = report->end_run(tally);
    EXPECT_TRUE(all_passed.ok());
    // An EXPECT carries on after a failure, and an ASSERT cannot be used in a function that
    // returns a string, so this test keeps value() from being read on an error.
    if (all_passed.ok()) {
        // Only failures count against the run; one whose tests were all ignored still passes.
        EXPECT_EQ(all_passed.value(), tally.failed == 0);
    }
    EXPECT_EQ(recording.writes.size(), 2u) << "the document body is one write";
    EXPECT_EQ(recording.flushes, 2);
    const std::string text = recording.text();
    // This also proves that line feeds in captured output and messages were written as references,
    // not as raw bytes.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "the document is one line";
    return text;
}

TEST(JunitReport, EveryOutcomeAndKind) {
    auto ignored = descriptor("ignored_one");
    ignored.ignore = true;
    ignored.ignore_message = "not today";
    // Names, messages and output hold quotes, ampersands, angle brackets, "]]>" and "<?", which
    // need different treatment in attributes and in CDATA sections. Times run from 0 ns to 200
    // years and benchmark figures from below a millionth to 98765.4, so the golden file fixes the
    // number format at both ends.
    const std::vector<runner::FinishedTest> results = {
        finished(descriptor("passes"), runner::OutcomeOk{}, "", 2s),
        finished(descriptor("passes_loudly"), runner::OutcomeOk{}, "hidden without show-output\n",
                 1500us),
        finished(descriptor("home::sentinel::fails", TestKind::Unit), runner::OutcomeFailed{},
                 "thread 'fails' panicked:\nleft: \"a\" & <b>\n", 1ns),
        finished(descriptor("fails_quietly", TestKind::Unit), runner::OutcomeFailed{}, "", 0ns),
        finished(descriptor("src/home.cpp - TempHome (line 3)", TestKind::Doc),
                 runner::OutcomeFailedWithMessage{"expected \"panic\" & <more>\non two lines"},
                 "out ]]> and <?pi?>\n", std::chrono::hours(24 * 365 * 200)),
        finished(ignored, runner::OutcomeIgnored{}),
        finished(descriptor("odd doc name", TestKind::Doc), runner::OutcomeTimeLimitExceeded{},
                 "never shown\n", 61s + 250ms),
        finished(descriptor("who_knows", TestKind::Unknown),
                 runner::OutcomeBenchmarked{{12345.678, 12000, 12800.25, 98765.4, 42}}),
        finished(descriptor("bench::tiny", TestKind::Unit),
                 runner::OutcomeBenchmarked{{2.5e-7, 2e-7, 3e-7, 1e-7, 0}}),
    };
    // This run has failures, so run_report expects end_run to answer false; the two runs below
    // have none and cover the answer true.
    Recording recording;
    const std::string text =
        run_report(results, machine_reports::tally_of(results, /*show_output=*/false), recording);
    selftest::expect_golden("machine_reports/junit_run.txt", text);
}

TEST(JunitReport, PassingOutputWithShowOutputAndNoTimes) {
    // Neither result is given a time, and only the first has output, so the golden file shows a
    // passing test both with and without it.
    const std::vector<runner::FinishedTest> results = {
        finished(descriptor("passes_loudly"), runner::OutcomeOk{}, "line one\nline two\n"),
        finished(descriptor("passes_quietly"), runner::OutcomeOk{}),
    };
    Recording recording;
    const std::string text =
        run_report(results, machine_reports::tally_of(results, /*show_output=*/true), recording);
    selftest::expect_golden("machine_reports/junit_run_show_output.txt", text);
}

TEST(JunitReport, AllIgnoredRunHasNoTestcases) {
    auto first = descriptor("first");
    auto second = descriptor("second");
    first.ignore = second.ignore = true;
    const std::vector<runner::FinishedTest> results = {
        finished(first, runner::OutcomeIgnored{}),
        finished(second, runner::OutcomeIgnored{}),
    };
    Recording recording;
    const std::string text =
        run_report(results, machine_reports::tally_of(results, /*show_output=*/true), recording);
    // Ignored tests count in both tests and skipped but get no testcase element, leaving just the
    // two empty output elements. The comparison is byte for byte, down to the space before the
    // first closing bracket of the testsuite tag.
    EXPECT_EQ(text, std::string(DECLARATION) +
                        "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" "
                        "errors=\"0\" failures=\"0\" tests=\"2\" skipped=\"2\" ><system-out/>"
                        "<system-err/></testsuite></testsuites>\n");
}

TEST(JunitReport, ListingWritesNothing) {
    Recording recording;
    const auto report = runner::make_junit_reporter(std::make_unique<RecordingOut>(recording));
    // Listing calls succeed without output, so a caller can treat this reporter like the JSON one.
    EXPECT_TRUE(report->begin_listing().ok());
    EXPECT_TRUE(report->list_entry(descriptor("any"), "test").ok());
    EXPECT_TRUE(report->end_listing({1, 0, 0}).ok());
    EXPECT_TRUE(recording.writes.empty());
}

TEST(JunitReport, EndRunEmptiesTheResults) {
    Recording recording;
    const auto report = runner::make_junit_reporter(std::make_unique<RecordingOut>(recording));
    const auto result = finished(descriptor("once"), runner::OutcomeOk{});
    // Without a begin_run there is no declaration, so the two writes counted below are the bodies
    // from the two end_run calls.
    ASSERT_TRUE(report->test_finished(result, {}).ok());
    ASSERT_TRUE(report->end_run({}).ok());
    ASSERT_TRUE(report->end_run({}).ok());
    ASSERT_EQ(recording.writes.size(), 2u);
    EXPECT_NE(recording.writes[0].find("name=\"once\""), std::string::npos);
    // If end_run kept its results, a reporter used for a second run would report the first run's
    // tests again.
    EXPECT_EQ(recording.writes[1].find("name=\"once\""), std::string::npos);
}

TEST(JunitReport, WriteErrorsAreReturned) {
    const auto report = runner::make_junit_reporter(std::make_unique<machine_reports::BrokenOut>());
    // begin_run writes the declaration, so a broken output shows up at once.
    const auto begun = report->begin_run(1, std::nullopt);
    ASSERT_FALSE(begun.ok());
    EXPECT_EQ(begun.error().kind(), platform::ErrorKind::BrokenPipe);
    // test_finished only stores the result, so it succeeds even on a broken output, and the error
    // comes back from end_run. A caller must therefore check end_run to know that the report was
    // written.
    EXPECT_TRUE(report->test_finished(finished(descriptor("any"), runner::OutcomeOk{}), {}).ok());
    const auto ended = report->end_run({});
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().kind(), platform::ErrorKind::BrokenPipe);
}

}  // namespace
