// The run driver: tally, log file, listing texts and write errors.

#include <gtest/gtest.h>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/files/random.hpp"
#include "runner/report/log_file.hpp"
#include "runner/report/reporters.hpp"
#include "runner/run_driver.hpp"
#include "selftest/console/report_driving.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/scratch_dir.hpp"
#include "selftest/support/write_log.hpp"

namespace console_test::driver {
namespace {

const runner::TestDescriptor PASSES = test_entry("passes");
const runner::TestDescriptor FAILS = test_entry("fails");
const runner::TestDescriptor NOTED = test_entry("fails_with_note");
const runner::TestDescriptor SLOW = test_entry("too_slow");
const runner::TestDescriptor SKIPPED = ignored(test_entry("skipped"));
const runner::TestDescriptor SKIPPED_WITH_REASON =
    ignored(test_entry("skipped_with_reason"), "later");
const runner::TestDescriptor BENCH = bench_entry("measures", dummy_bench);

// One test for each ending, with ignored given twice. The time goes only to the four that ran as
// tests. "out 3" has no line feed, so the tally check can show how the reason is joined to it.
std::vector<runner::FinishedTest> every_outcome(std::optional<std::chrono::nanoseconds> time) {
    return {
        finished(PASSES, runner::OutcomeOk{}, "out 1\n", time),
        finished(FAILS, runner::OutcomeFailed{}, "out 2\n", time),
        finished(NOTED, runner::OutcomeFailedWithMessage{"the reason"}, "out 3", time),
        finished(SLOW, runner::OutcomeTimeLimitExceeded{}, "out 4\n", time),
        finished(SKIPPED, runner::OutcomeIgnored{}),
        finished(SKIPPED_WITH_REASON, runner::OutcomeIgnored{}),
        finished(BENCH, runner::OutcomeBenchmarked{{1500.25, 1000.0, 2000.0, 3000.0, 12}}),
    };
}

// A report that only remembers the tally it was shown.
class TallyPeek final : public runner::Reporter {
  public:
    runner::IoResult<void> begin_listing() override { return {}; }
    runner::IoResult<void> list_entry(const runner::TestDescriptor&, std::string_view) override {
        return {};
    }
    runner::IoResult<void> end_listing(const runner::ListingCounts&) override { return {}; }
    runner::IoResult<void> begin_run(std::size_t count, std::optional<std::uint64_t>) override {
        planned = count;
        return {};
    }
    runner::IoResult<void> test_started(const runner::TestDescriptor&) override { return {}; }
    runner::IoResult<void> test_running_long(const runner::TestDescriptor&) override { return {}; }
    runner::IoResult<void> test_finished(const runner::FinishedTest&,
                                         const runner::RunTally& tally) override {
        // Adds up all four counters, despite the name, so each entry is the number of tests
        // counted before this one. The first must be 0: the driver calls the report before it
        // counts the test.
        passed_before.push_back(tally.passed + tally.failed + tally.ignored + tally.measured);
        return {};
    }
    runner::IoResult<bool> end_run(const runner::RunTally&) override { return true; }

    std::size_t planned = 0;
    std::vector<std::size_t> passed_before;
};

TEST(RunDriver, KeepsTheTallyAndShowsTheReportTheTallyBeforeEachTest) {
    TallyPeek report;
    runner::RunTally tally;
    // Without show_output the passing test would be counted but not kept, and the check on
    // successes would fail.
    tally.show_output = true;
    runner::RunDriver driver(report, tally);
    ASSERT_TRUE(driver.handle(filtered_out(4)).ok());
    ASSERT_TRUE(driver.handle(plan(7)).ok());
    for (const runner::RunEvent& event : one_after_another(every_outcome(std::nullopt))) {
        ASSERT_TRUE(driver.handle(event).ok());
    }
    EXPECT_EQ(report.planned, 7u);
    EXPECT_EQ(report.passed_before, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(tally.total, 7u);
    EXPECT_EQ(tally.filtered_out, 4u);
    EXPECT_EQ(tally.passed, 1u);
    // Three endings count as failed: plain, with a message and over the time limit. The last goes
    // to time_failures, so failures holds only two.
    EXPECT_EQ(tally.failed, 3u);
    EXPECT_EQ(tally.ignored, 2u);
    EXPECT_EQ(tally.measured, 1u);
    ASSERT_EQ(tally.successes.size(), 1u);
    EXPECT_EQ(tally.successes[0].captured_output, "out 1\n");
    ASSERT_EQ(tally.failures.size(), 2u);
    EXPECT_EQ(tally.failures[0].captured_output, "out 2\n");
    // The reason is appended right after the output, without a line break.
    EXPECT_EQ(tally.failures[1].captured_output, "out 3note: the reason");
    ASSERT_EQ(tally.time_failures.size(), 1u);
    EXPECT_EQ(tally.time_failures[0].descriptor.name, "too_slow");
    ASSERT_EQ(tally.ignores.size(), 2u);
    EXPECT_EQ(tally.ignores[1].descriptor.name, "skipped_with_reason");
}

TEST(RunDriver, KeepsPassingTestsOnlyWhenTheirOutputIsShown) {
    for (bool show_output : {false, true}) {
        SCOPED_TRACE(show_output ? "with --show-output" : "without --show-output");
        TallyPeek report;
        runner::RunTally tally;
        tally.show_output = show_output;
        runner::RunDriver driver(report, tally);
        ASSERT_TRUE(driver.handle(plan(7)).ok());
        for (const runner::RunEvent& event : one_after_another(every_outcome(std::nullopt))) {
            ASSERT_TRUE(driver.handle(event).ok());
        }
        // Only the kept record depends on show_output; the count does not.
        EXPECT_EQ(tally.passed, 1u);
        EXPECT_EQ(tally.successes.size(), show_output ? 1u : 0u);
        // What the summary needs of the other endings is kept either way.
        EXPECT_EQ(tally.failures.size(), 2u);
        EXPECT_EQ(tally.time_failures.size(), 1u);
        EXPECT_EQ(tally.ignores.size(), 2u);
    }
}

TEST(RunDriver, WritesOneLogLinePerFinishedTest) {
    selftest::ScratchDir dir;
    const std::string path = platform::join_path(dir.path(), "run.log");
    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "with times" : "without times");
        TallyPeek report;
        runner::RunTally tally;
        auto log = runner::LogFile::create(path);
        ASSERT_TRUE(log.ok()) << failure::debug_io_error(log.error());
        // The driver works on this tally itself and finds the log in it, so the log must be in
        // place before the first event, and the tally must outlive the driver.
        tally.log = std::move(log).value();
        runner::RunDriver driver(report, tally);
        ASSERT_TRUE(driver.handle(plan(7)).ok());
        // every_outcome gives no time to the ignored and measured tests, so the timed round also
        // covers finished tests without one.
        const auto time = timed ? std::optional<std::chrono::nanoseconds>(1234567ns) : std::nullopt;
        for (const runner::RunEvent& event : one_after_another(every_outcome(time))) {
            ASSERT_TRUE(driver.handle(event).ok());
        }
        tally.log.reset();  // closes the file
        auto content = platform::read_file(path);
        ASSERT_TRUE(content.ok());
        selftest::expect_golden(timed ? "console/log_timed.txt" : "console/log_untimed.txt",
                                content.value());
    }
}

TEST(RunDriver, StopsAtTheFirstWriteError) {
    // The header is the first write; the run header itself fails.
    for (auto format : {runner::ReportFormat::Pretty, runner::ReportFormat::Terse}) {
        auto out = runner::make_plain_out(std::make_unique<FailingSink>(0));
        runner::RunSettings settings;
        settings.format = format;
        auto reporter = runner::make_reporter(settings, runner::ReportUse::Run, std::move(out));
        runner::RunTally tally;
        runner::RunDriver driver(*reporter, tally);
        // A count of tests filtered out writes nothing, so a sink that fails on its first write
        // does not disturb it; the error comes with the plan.
        ASSERT_TRUE(driver.handle(filtered_out(0)).ok());
        auto result = driver.handle(plan(1));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), platform::ErrorKind::BrokenPipe);
    }
    // A failure of a later piece ends that operation with the error too.
    for (int good_writes = 0; good_writes < 3; ++good_writes) {
        // The sink lets good_writes writes through and then fails, so the error moves from the
        // first write of end_run to the second and then the third.
        auto out = runner::make_plain_out(std::make_unique<FailingSink>(good_writes));
        auto reporter = runner::make_pretty_reporter(std::move(out), {});
        runner::RunTally tally;
        // Filled in by hand, without a driver: the recorded failure gives end_run something to
        // print, and so enough separate writes for each round to reach the failing one.
        tally.failed = 1;
        tally.failures.push_back({FAILS, "output\n"});
        EXPECT_FALSE(reporter->end_run(tally).ok()) << good_writes;
    }
}

TEST(RunDriver, PlainPrettyLineOfAFinishedTestIsOneWrite) {
    // Without colour a finished test's line goes out whole, so output a test writes
    // uncaptured on another thread can never land inside it.
    for (bool timed : {false, true}) {
        // WriteLog adds one element for each write, a division that a single joined string could
        // not show.
        std::vector<std::string> writes;
        runner::TextReportOptions options;
        options.multithreaded = true;
        if (timed)
            options.time_options = runner::TimeOptions{};
        auto reporter = runner::make_pretty_reporter(
            runner::make_plain_out(std::make_unique<selftest::WriteLog>(writes)), options);
        runner::RunTally tally;
        runner::RunDriver driver(*reporter, tally);
        std::optional<std::chrono::nanoseconds> time;
        if (timed)
            time = 3ms;
        for (const runner::FinishedTest& test : every_outcome(time)) {
            // Cleared before the start event, so the single write counted below covers both
            // events: a report that wrote the name at the start and the result at the end would
            // give two.
            writes.clear();
            ASSERT_TRUE(driver.handle(started(test.descriptor)).ok());
            ASSERT_TRUE(driver.handle(done(test)).ok());
            // This has to be an ASSERT, since the checks on writes[0] need an element.
            ASSERT_EQ(writes.size(), 1u) << test.descriptor.name;
            EXPECT_TRUE(writes[0].starts_with("test ")) << writes[0];
            EXPECT_TRUE(writes[0].ends_with("\n")) << writes[0];
        }
    }
}

// Runs a whole listing in order: begin, one call for each entry, end. The counts come from the
// caller and must be kept in step with tests by hand, because nothing here derives them.
std::string list_with(runner::ReportFormat format, const std::vector<runner::TestDescriptor>& tests,
                      const runner::ListingCounts& counts) {
    std::string text;
    runner::RunSettings settings;
    settings.format = format;
    // Colour is asked for, but the plain output has no colour terminal to apply it, so the listing
    // stays bare text.
    auto reporter =
        runner::make_reporter(settings, runner::ReportUse::Listing,
                              runner::make_plain_out(std::make_unique<StringSink>(text)),
                              {.color_enabled = true, .multithreaded = true});
    EXPECT_TRUE(reporter->begin_listing().ok());
    for (const runner::TestDescriptor& test : tests) {
        EXPECT_TRUE(reporter->list_entry(test, test.bench ? "benchmark" : "test").ok());
    }
    EXPECT_TRUE(reporter->end_listing(counts).ok());
    return text;
}

TEST(Listing, PlainListingCountsTestsAndBenchmarks) {
    const std::vector<runner::TestDescriptor> tests = {PASSES, BENCH, SKIPPED};
    std::string all;
    for (auto format :
         {runner::ReportFormat::Pretty, runner::ReportFormat::Junit, runner::ReportFormat::Terse}) {
        // The counts are tests, benchmarks and ignored: SKIPPED is in both the first and the last,
        // so three entries give 2, 1, 1.
        all += list_with(format, tests, {2, 1, 1});
        // The marker shows where one listing stops, so text that moves from one to the next
        // changes the golden comparison, and an empty listing still has its place.
        all += "--\n";
    }
    // One, two and no entries follow, the counts at which a summary's wording can change.
    all += list_with(runner::ReportFormat::Pretty, {PASSES}, {1, 0, 0});
    all += "--\n";
    all += list_with(runner::ReportFormat::Pretty, {BENCH, BENCH}, {0, 2, 0});
    all += "--\n";
    all += list_with(runner::ReportFormat::Pretty, {}, {0, 0, 0});
    selftest::expect_golden("console/listings.txt", all);
}

TEST(Listing, BenchmarkNameWidthCountsOnlyBenchmarks) {
    EXPECT_EQ(runner::benchmark_name_width({}), 0u);
    // The test's name has 21 characters and the benchmark's 8; a width of 8 shows that the longer
    // one is left out.
    EXPECT_EQ(runner::benchmark_name_width({test_entry("a_very_long_test_name"), BENCH}),
              BENCH.name.size());
}

}  // namespace
}  // namespace console_test::driver
