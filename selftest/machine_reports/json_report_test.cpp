/*
 * Drives the JSON reporter through listings and runs and checks the lines it writes against golden
 * files, literal text and values parsed back from them. The reporter owns its output object, which
 * passes writes and flushes on to a Recording held by the test, so the Recording is declared first
 * and outlives the reporter. RunFixture supplies the descriptors and results for the run tests,
 * and whether passing output is shown travels in the tally, not in the reporter's construction.
 * The last test swaps in an output that fails, to follow the error back to the caller.
 */
#include "runner/report/reporters.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "selftest/machine_reports/report_fixtures.hpp"
#include "selftest/support/golden.hpp"

namespace {

using namespace std::chrono_literals;
using machine_reports::descriptor;
using machine_reports::finished;
using machine_reports::Recording;
using machine_reports::RecordingOut;
using runner::TestKind;

// Every line ends in one line feed, parses as one JSON object, and reached the output in a
// single write followed by a flush.
void expect_well_formed_lines(const Recording& recording) {
    for (std::size_t i = 0; i < recording.writes.size(); ++i) {
        const std::string& line = recording.writes[i];
        SCOPED_TRACE(line);
        // For an empty write, size() - 1 would wrap round to npos, which is also what find returns
        // when there is no line feed, so the next check would pass wrongly.
        ASSERT_FALSE(line.empty());
        // The first line feed must be the last byte, which also proves that line feeds inside
        // names and captured output were escaped.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        // parse throws on malformed JSON and on invalid UTF-8 inside a string, and GoogleTest
        // reports the exception as a failure of the calling test.
        EXPECT_TRUE(nlohmann::json::parse(line).is_object());
        EXPECT_GE(recording.flushes_after_write[i], 1);
    }
}

nlohmann::ordered_json parse_line(const std::string& line) {
    return nlohmann::ordered_json::parse(line);
}

// The finished line of the named test.
nlohmann::ordered_json finished_line(const Recording& recording, std::string_view name) {
    for (const std::string& line : recording.writes) {
        auto parsed = parse_line(line);
        // The defaults cover lines that lack a key: suite lines have no name and benchmark lines
        // have no event.
        if (parsed.value("name", "") == name && parsed.value("event", "") != "started")
            return parsed;
    }
    // ADD_FAILURE records the failure without returning, so the caller gets a null JSON value and
    // carries on.
    ADD_FAILURE() << "no finished line for " << name;
    return {};
}

TEST(JsonReport, ListingLines) {
    Recording recording;
    const auto report = runner::make_json_reporter(std::make_unique<RecordingOut>(recording));
    auto plain = descriptor("first_install_emits_primer");
    // The tab and the quotes here, and the backslashes below, need escaping; the parsed lines must
    // give them back unchanged.
    auto ignored = descriptor("waits\tfor \"the\" fix", TestKind::Unit);
    ignored.ignore = true;
    ignored.ignore_message = "needs a network \\ proxy";
    auto bench = descriptor("bench::hook_check_speed");
    bench.source_path = "tests\\bench.cpp";
    bench.start_line = 120;
    bench.end_line = 121;

    ASSERT_TRUE(report->begin_listing().ok());
    ASSERT_TRUE(report->list_entry(plain, "test").ok());
    ASSERT_TRUE(report->list_entry(ignored, "test").ok());
    ASSERT_TRUE(report->list_entry(bench, "benchmark").ok());
    // Two tests, one benchmark and one ignored. The closing line's total is 2 + 1 = 3, since an
    // ignored test is already among the tests.
    ASSERT_TRUE(report->end_listing({2, 1, 1}).ok());

    selftest::expect_golden("machine_reports/json_listing.txt", recording.text());
    expect_well_formed_lines(recording);
    // writes[0] is the opening line, writes[1] to writes[3] are the entries in the order they were
    // listed, and writes[4] is the closing line.
    const auto entry = parse_line(recording.writes[2]);
    EXPECT_EQ(entry["name"], "waits\tfor \"the\" fix");
    EXPECT_EQ(entry["ignore_message"], "needs a network \\ proxy");
    EXPECT_EQ(parse_line(recording.writes[1])["ignore_message"], "");
    EXPECT_EQ(parse_line(recording.writes[4])["total"], 3);
}

TEST(JsonReport, EmptyListingHasOnlyItsOpeningAndClosing) {
    Recording recording;
    const auto report = runner::make_json_reporter(std::make_unique<RecordingOut>(recording));
    ASSERT_TRUE(report->begin_listing().ok());
    // Empty counts are zeros, and the closing line still spells out each of them.
    ASSERT_TRUE(report->end_listing({}).ok());
    EXPECT_EQ(recording.text(),
              "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
              "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 0, \"benchmarks\": 0, "
              "\"total\": 0, \"ignored\": 0 }\n");
}

// One test of each outcome, with and without output, times and messages.
struct RunFixture {
    // Held as members so that a test can use one descriptor in several places: too_slow also goes
    // to test_running_long, and the name of fails finds its finished line.
    runner::TestDescriptor passes = descriptor("passes");
    runner::TestDescriptor passes_loudly = descriptor("passes_loudly");
    runner::TestDescriptor fails = descriptor("fails \"quoted\" \\ name");
    runner::TestDescriptor fails_quietly = descriptor("fails_quietly");
    runner::TestDescriptor fails_with_message = descriptor("fails_with_message");
    runner::TestDescriptor ignored_with_message = descriptor("ignored_with_message");
    runner::TestDescriptor ignored_plain = descriptor("ignored_plain");
    runner::TestDescriptor too_slow = descriptor("too_slow");
    runner::TestDescriptor bench_fast = descriptor("bench_fast");
    runner::TestDescriptor bench_unmeasured = descriptor("bench_unmeasured");

    RunFixture() {
        ignored_with_message.ignore = true;
        ignored_with_message.ignore_message = "flaky on \"CI\"";
        ignored_plain.ignore = true;
    }

    // The times reach from 0 ns to 200 years. The latter is 1752000 hours, about 6.3e18 ns, which
    // still fits a signed 64-bit count of nanoseconds (limit about 9.2e18). The output of the
    // first failure mixes characters that JSON must escape with valid UTF-8 and one stray byte,
    // 0xff.
    std::vector<runner::FinishedTest> results() const {
        return {
            finished(passes, runner::OutcomeOk{}, "", 2s),
            finished(passes_loudly, runner::OutcomeOk{}, "chatty\n", 0ns),
            finished(fails, runner::OutcomeFailed{},
                     "quote \" backslash \\ tab \t esc \x1b del \x7f utf8 \xc3\xa9 bad \xff end\n",
                     1500us),
            finished(fails_quietly, runner::OutcomeFailed{}, "", 1ns),
            finished(fails_with_message,
                     runner::OutcomeFailedWithMessage{"test did not panic as expected"},
                     "some output\n", std::chrono::hours(24 * 365 * 200)),
            finished(ignored_with_message, runner::OutcomeIgnored{}),
            finished(ignored_plain, runner::OutcomeIgnored{}),
            finished(too_slow, runner::OutcomeTimeLimitExceeded{}, "printed before the limit\n",
                     61s + 250ms),
            finished(bench_fast,
                     runner::OutcomeBenchmarked{{12345.678, 12000, 12800.25, 98765.4, 42}}),
            finished(bench_unmeasured, runner::OutcomeBenchmarked{{2.5e-7, 2e-7, 3e-7, 1e-6, 0}}),
        };
    }
};

TEST(JsonReport, RunLinesForEveryOutcome) {
    RunFixture fixture;
    const auto results = fixture.results();
    const auto tally = machine_reports::tally_of(results, /*show_output=*/false, 3, 12s + 5ms);
    Recording recording;
    const auto report = runner::make_json_reporter(std::make_unique<RecordingOut>(recording));

    // The second argument is 2^64 - 1, the largest unsigned 64-bit value, which neither a signed
    // integer nor a double of that size can hold exactly.
    ASSERT_TRUE(report->begin_run(results.size(), 18446744073709551615u).ok());
    // All tests start before any finishes, so a finished line does not come right after its own
    // started line, as when tests run side by side.
    for (const auto& result : results)
        ASSERT_TRUE(report->test_started(result.descriptor).ok());
    ASSERT_TRUE(report->test_running_long(fixture.too_slow).ok());
    for (const auto& result : results)
        ASSERT_TRUE(report->test_finished(result, tally).ok());
    // The result carries two answers: ok() tells whether the writing worked, value() whether the
    // run passed. Here the writing works and the run fails.
    auto all_passed = report->end_run(tally);
    ASSERT_TRUE(all_passed.ok());
    EXPECT_FALSE(all_passed.value());

    selftest::expect_golden("machine_reports/json_run.txt", recording.text());
    expect_well_formed_lines(recording);

    // The output reads back as the test printed it, invalid bytes replaced.
    const auto failed = finished_line(recording, fixture.fails.name);
    EXPECT_EQ(failed["name"], "fails \"quoted\" \\ name");
    // Only the stray 0xff changes, to U+FFFD (ef bf bd); the escape byte 0x1b and the delete byte
    // 0x7f come back as they were.
    EXPECT_EQ(
        failed["stdout"],
        "quote \" backslash \\ tab \t esc \x1b del \x7f utf8 \xc3\xa9 bad \xef\xbf\xbd end\n");
    const auto summary = parse_line(recording.writes.back());
    // The three failures and the test that went over its time limit make 4.
    EXPECT_EQ(summary["failed"], 4);
    // This is the 12 s + 5 ms given to tally_of, not a sum of the tests' own times, one of which
    // is 200 years.
    EXPECT_EQ(summary["exec_time"], 12.005);
}

TEST(JsonReport, PassingOutputOnlyWithShowOutput) {
    RunFixture fixture;
    const std::vector<runner::FinishedTest> results = {
        finished(fixture.passes, runner::OutcomeOk{}),
        finished(fixture.passes_loudly, runner::OutcomeOk{}, "chatty\n"),
    };
    // The same kind of result as in the run above, but with show_output set in the tally that each
    // test_finished call receives.
    const auto tally = machine_reports::tally_of(results, /*show_output=*/true);
    Recording recording;
    const auto report = runner::make_json_reporter(std::make_unique<RecordingOut>(recording));

    ASSERT_TRUE(report->begin_run(results.size(), std::nullopt).ok());
    for (const auto& result : results) {
        ASSERT_TRUE(report->test_started(result.descriptor).ok());
        ASSERT_TRUE(report->test_finished(result, tally).ok());
    }
    auto all_passed = report->end_run(tally);
    ASSERT_TRUE(all_passed.ok());
    EXPECT_TRUE(all_passed.value());

    selftest::expect_golden("machine_reports/json_run_show_output.txt", recording.text());
    expect_well_formed_lines(recording);
}

TEST(JsonReport, NonFiniteBenchmarkFiguresStayValidJson) {
    Recording recording;
    const auto report = runner::make_json_reporter(std::make_unique<RecordingOut>(recording));
    // JSON has no way to write infinity, so such a figure must become null for the line to stay
    // parseable.
    const double inf = std::numeric_limits<double>::infinity();
    const auto result =
        finished(descriptor("bench_overflow"), runner::OutcomeBenchmarked{{inf, 1, inf, inf, 0}});
    // Neither begin_run nor test_started comes first, so the benchmark line is the whole output.
    ASSERT_TRUE(report->test_finished(result, {}).ok());
    EXPECT_EQ(recording.text(),
              "{ \"type\": \"bench\", \"name\": \"bench_overflow\", \"median\": null, "
              "\"deviation\": null }\n");
}

TEST(JsonReport, EveryOperationReturnsTheWriteError) {
    const auto report = runner::make_json_reporter(std::make_unique<machine_reports::BrokenOut>());
    const auto test = descriptor("any");
    const runner::RunTally tally;
    // An ASSERT in a lambda returns from the lambda only, so the remaining operations are still
    // tried after one of them fails the check.
    const auto expect_broken_pipe = [](const auto& result) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), platform::ErrorKind::BrokenPipe);
    };
    // One reporter takes all the calls, which also shows that an earlier write error does not
    // change what later calls return.
    expect_broken_pipe(report->begin_listing());
    expect_broken_pipe(report->list_entry(test, "test"));
    expect_broken_pipe(report->end_listing({}));
    expect_broken_pipe(report->begin_run(1, std::nullopt));
    expect_broken_pipe(report->test_started(test));
    expect_broken_pipe(report->test_running_long(test));
    expect_broken_pipe(report->test_finished(finished(test, runner::OutcomeOk{}), tally));
    expect_broken_pipe(report->end_run(tally));
}

}  // namespace
