/*
 * Runs execute_run from end to end on small sample bodies and checks the sequence of events it
 * hands to its handler. A RecordingHandler turns the events into lines of text, and global probes
 * in the samples tell which bodies really ran, how many overlapped and on which thread. The
 * fixture resets those probes before each test. Exact line sequences are compared where the order
 * is fixed; where workers race, the lines are sorted or only counted. Several tests depend on real
 * sleeps, so their thresholds keep a wide distance from the sleep times.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runner/engine/bencher.hpp"
#include "runner/engine/execution.hpp"
#include "runner/engine/test_thread.hpp"
#include "selftest/execution/recording_handler.hpp"
#include "selftest/execution/sample_tests.hpp"
#include "selftest/support/descriptors.hpp"

namespace {

using namespace std::chrono_literals;
using namespace samples;
using selftest::bench_entry;
using selftest::RecordingHandler;
using selftest::test_entry;
using Lines = std::vector<std::string>;

// Everything but the thread count stays at its default, so a test states just the settings it is
// about.
runner::RunSettings settings_with_threads(std::size_t threads) {
    runner::RunSettings settings;
    settings.test_threads = threads;
    return settings;
}

// The recorder remembers the thread that built it, which is also the thread that calls
// execute_run, so an event delivered from a worker is noticed.
class ExecuteRun : public ::testing::Test {
  protected:
    // The probes are globals shared by all sample bodies; a count or an open gate left by an
    // earlier test would falsify the next one.
    void SetUp() override { reset_probes(); }

    // Calls within one test share the recorder, so its lines and results add up across them. Tests
    // that loop over several runs make a fresh RecordingHandler for each and call execute_run
    // directly.
    runner::IoResult<void> run(const runner::RunSettings& settings,
                               const std::vector<runner::TestDescriptor>& tests,
                               const runner::ExecutionTuning& tuning = {}) {
        auto result = runner::execute_run(settings, tests, recorder.handler(), tuning);
        EXPECT_FALSE(recorder.called_off_thread) << "the handler ran on a worker thread";
        return result;
    }

    RecordingHandler recorder;
};

TEST_F(ExecuteRun, SingleThreadRunsEachTestToItsEndBeforeTheNext) {
    ASSERT_TRUE(run(settings_with_threads(1),
                    {test_entry("a", passes), test_entry("b", fails), test_entry("c", passes)})
                    .ok());
    EXPECT_EQ(recorder.lines,
              (Lines{"filtered_out 0", "plan 3", "started a", "finished a Ok", "started b",
                     "finished b Failed", "started c", "finished c Ok"}));
}

TEST_F(ExecuteRun, ManyThreadsKeepAtMostTheThreadCountRunning) {
    std::vector<runner::TestDescriptor> tests;
    for (const char* name : {"a", "b", "c", "d", "e"})
        tests.push_back(test_entry(name, overlaps));
    ASSERT_TRUE(run(settings_with_threads(2), tests).ok());

    // Equality checks both directions: 3 would mean too many workers at once, 1 that the two
    // threads never overlapped. The 100ms sleep in each body gives them time to meet.
    EXPECT_EQ(most_running.load(), 2);
    // Two start before the first result; every test starts once and finishes once.
    ASSERT_GE(recorder.lines.size(), 4u);
    // Indexes 0 and 1 hold the filtered_out and plan lines, so the first start is at 2.
    EXPECT_EQ(recorder.lines[2], "started a");
    EXPECT_EQ(recorder.lines[3], "started b");
    EXPECT_EQ(recorder.lines_of("started").size(), 5u);
    EXPECT_EQ(recorder.lines_of("finished").size(), 5u);
    EXPECT_TRUE(recorder.lines_of("long").empty());
}

TEST_F(ExecuteRun, IgnoredEntriesAreReportedWithoutRunning) {
    auto ignored = test_entry("ignored", counts_runs);
    ignored.ignore = true;
    auto settings = settings_with_threads(2);
    // Timing is switched on so that the missing time of the ignored entry can only come from its
    // being ignored.
    settings.time_options = runner::TimeOptions{};
    ASSERT_TRUE(run(settings, {ignored, test_entry("runs", counts_runs)}).ok());

    EXPECT_EQ(bodies_run.load(), 1);
    ASSERT_EQ(recorder.finished.size(), 2u);
    // The order in which the two entries are reported is not assumed, so they are told apart by
    // name.
    for (const auto& finished : recorder.finished) {
        if (finished.descriptor.name != "ignored") {
            EXPECT_TRUE(finished.exec_time.has_value());
            continue;
        }
        EXPECT_EQ(selftest::outcome_text(finished.outcome), "Ignored");
        EXPECT_FALSE(finished.exec_time.has_value());
        EXPECT_EQ(finished.captured_output, "");
    }
}

TEST_F(ExecuteRun, BenchWithoutTestIgnoresEveryTest) {
    // One thread and several threads must agree. The probe is not reset between the rounds, which
    // works because it has to stay 0 in both.
    for (std::size_t threads : {1u, 3u}) {
        RecordingHandler fresh;
        auto settings = settings_with_threads(threads);
        settings.run_benchmarks = true;
        settings.run_tests = false;
        ASSERT_TRUE(runner::execute_run(settings,
                                        {test_entry("a", counts_runs), test_entry("b", fails)},
                                        fresh.handler())
                        .ok());
        EXPECT_EQ(bodies_run.load(), 0);
        EXPECT_EQ(fresh.lines_of("finished"), (Lines{"finished a Ignored", "finished b Ignored"}));
    }
}

TEST_F(ExecuteRun, FailFastSingleThreadStartsNothingAfterTheFailure) {
    auto settings = settings_with_threads(1);
    settings.fail_fast = true;
    ASSERT_TRUE(run(settings,
                    {test_entry("a", passes), test_entry("b", fails), test_entry("c", counts_runs)})
                    .ok());
    // There is no "started c": after the failure the remaining test is not even announced,
    // although the plan still counts it.
    EXPECT_EQ(recorder.lines, (Lines{"filtered_out 0", "plan 3", "started a", "finished a Ok",
                                     "started b", "finished b Failed"}));
    EXPECT_EQ(bodies_run.load(), 0);
}

TEST_F(ExecuteRun, FailFastLeavesRunningTestsUnreported) {
    auto settings = settings_with_threads(2);
    settings.fail_fast = true;
    // The first body blocks until its gate is opened further down, after this call. If the run
    // waited for that worker before returning, the test would hang here.
    ASSERT_TRUE(run(settings, {test_entry("blocked", blocks_until_released),
                               test_entry("fails", fails), test_entry("never", counts_runs)})
                    .ok());

    EXPECT_EQ(recorder.lines, (Lines{"filtered_out 0", "plan 3", "started blocked", "started fails",
                                     "finished fails Failed"}));
    // The abandoned worker can still finish and send its result.
    release_blocked.open();
    // Waiting here makes sure the worker has passed its gate before the next test resets it.
    // Otherwise the reset could close the gate before the worker woke, and it would sleep on for
    // good.
    blocked_done.wait();
    EXPECT_EQ(bodies_run.load(), 0);
}

// A failure raised after the result was reported must still reach the outcome. "late" had reported
// success and gets the special message, while "both" had already failed and stays a plain
// "Failed".
TEST_F(ExecuteRun, FailureAfterReportingSuccessTurnsOkIntoFailure) {
    for (std::size_t threads : {1u, 2u}) {
        RecordingHandler fresh;
        ASSERT_TRUE(runner::execute_run(settings_with_threads(threads),
                                        {test_entry("late", fails_after_reporting),
                                         test_entry("both", fails_then_fails_after_reporting)},
                                        fresh.handler())
                        .ok());
        auto finished = fresh.lines_of("finished");
        // With two threads the results may come in either order, so they are sorted; "both" then
        // precedes "late".
        std::sort(finished.begin(), finished.end());
        EXPECT_EQ(finished, (Lines{"finished both Failed",
                                   "finished late FailedWithMessage(panicked after reporting "
                                   "success)"}));
    }
}

TEST_F(ExecuteRun, LongRunningWarningComesOnceForTestsStillRunning) {
    runner::ExecutionTuning tuning;
    // The slow body sleeps four times as long as this, so a warning that repeated every 150ms
    // would give more than one line.
    tuning.long_running_warning = 150ms;
    // The slow test started before, between and after quick ones that finish long before it.
    const std::vector<std::vector<runner::TestDescriptor>> orders = {
        {test_entry("slow", sleeps_600ms), test_entry("quick", passes)},
        {test_entry("quick", passes), test_entry("slow", sleeps_600ms),
         test_entry("quick_too", passes)},
        {test_entry("quick", passes), test_entry("quick_too", passes),
         test_entry("slow", sleeps_600ms)},
    };
    for (std::size_t order = 0; order < orders.size(); ++order) {
        SCOPED_TRACE(order);
        const auto& tests = orders[order];
        RecordingHandler fresh;
        ASSERT_TRUE(
            runner::execute_run(settings_with_threads(2), tests, fresh.handler(), tuning).ok());
        // Comparing the whole list also shows that no quick test was warned about, even one that
        // started before the slow test.
        EXPECT_EQ(fresh.lines_of("long"), (Lines{"long slow"}));
        // The warning comes between the start and the end of the slow test.
        const auto long_at = std::find(fresh.lines.begin(), fresh.lines.end(), "long slow");
        const auto finished_at =
            std::find(fresh.lines.begin(), fresh.lines.end(), "finished slow Ok");
        EXPECT_LT(long_at, finished_at);
    }
}

TEST_F(ExecuteRun, SingleThreadNeverWarnsAboutLongRunningTests) {
    runner::ExecutionTuning tuning;
    // The body sleeps twelve times as long as this threshold, so the missing warning is due to the
    // single thread and not to a short run.
    tuning.long_running_warning = 50ms;
    ASSERT_TRUE(run(settings_with_threads(1), {test_entry("slow", sleeps_600ms)}, tuning).ok());
    EXPECT_TRUE(recorder.lines_of("long").empty());
}

TEST_F(ExecuteRun, HandlerErrorEndsTheRunAtOnce) {
    // Events count from 0: filtered_out is 0, plan 1, "started a" 2, so the handler refuses the
    // result of "a". A refused event is not recorded, which is why the lines end at the start of
    // "a".
    recorder.fail_at_event = 3;
    auto result =
        run(settings_with_threads(1), {test_entry("a", passes), test_entry("b", counts_runs)});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::BrokenPipe);
    EXPECT_EQ(recorder.lines, (Lines{"filtered_out 0", "plan 2", "started a"}));
    EXPECT_EQ(bodies_run.load(), 0);
}

TEST_F(ExecuteRun, PlanningErrorRunsNothing) {
    // Event 0 is the filtered_out count, which comes before any test is started.
    recorder.fail_at_event = 0;
    EXPECT_FALSE(run(settings_with_threads(2), {test_entry("a", counts_runs)}).ok());
    EXPECT_EQ(bodies_run.load(), 0);
}

// Both runs go into the same recorder: finished[0] is the run without time options, finished[1]
// the one with them.
TEST_F(ExecuteRun, ExecutionTimeOnlyWithTimeOptions) {
    auto settings = settings_with_threads(1);
    ASSERT_TRUE(run(settings, {test_entry("a", passes)}).ok());
    settings.time_options = runner::TimeOptions{};
    ASSERT_TRUE(run(settings, {test_entry("b", passes)}).ok());
    ASSERT_EQ(recorder.finished.size(), 2u);
    EXPECT_FALSE(recorder.finished[0].exec_time.has_value());
    EXPECT_TRUE(recorder.finished[1].exec_time.has_value());
}

TEST_F(ExecuteRun, EnsureTimeFailsASlowTestOfItsKind) {
    auto settings = settings_with_threads(2);
    settings.time_options = runner::TimeOptions{};
    settings.time_options->error_on_excess = true;
    // Both tests sleep 600ms, but only the unit kind is held to these 100ms. The unknown kind
    // keeps its own much longer limit and passes.
    settings.time_options->unit = {50ms, 100ms};
    ASSERT_TRUE(run(settings, {test_entry("slow_unit", sleeps_600ms, runner::TestKind::Unit),
                               test_entry("slow_unknown", sleeps_600ms, runner::TestKind::Unknown)})
                    .ok());
    auto finished = recorder.lines_of("finished");
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished,
              (Lines{"finished slow_unit TimeLimitExceeded", "finished slow_unknown Ok"}));
}

TEST_F(ExecuteRun, EmptySelectionRunsNothing) {
    auto settings = settings_with_threads(2);
    settings.filters = {"no such test"};
    ASSERT_TRUE(run(settings, {test_entry("a", counts_runs)}).ok());
    // A selection that matches nothing is a successful run: the one test counts as filtered out
    // and the plan is still announced, with 0.
    EXPECT_EQ(recorder.lines, (Lines{"filtered_out 1", "plan 0"}));
}

TEST_F(ExecuteRun, BenchmarksAreMeasuredOnTheCallingThreadAfterTheTests) {
    auto settings = settings_with_threads(2);
    settings.run_benchmarks = true;
    ASSERT_TRUE(
        run(settings, {bench_entry("b_measures", measures), test_entry("t", passes),
                       bench_entry("b_none", never_iterates), bench_entry("b_fails", bench_fails)})
            .ok());
    // The input mixes both sorts, yet the test comes first and the benchmarks follow in their
    // given order. A benchmark that never iterates has nothing to measure and ends as "Ok", not
    // "Benchmarked".
    EXPECT_EQ(recorder.lines,
              (Lines{"filtered_out 0", "plan 4", "started t", "finished t Ok", "started b_measures",
                     "finished b_measures Benchmarked", "started b_none", "finished b_none Ok",
                     "started b_fails", "finished b_fails Failed"}));
    EXPECT_EQ(bench_thread, std::this_thread::get_id());
    EXPECT_GT(bench_iterations.load(), 1);
    // Index 0 is the plain test, so b_measures is at 1. Its body declares 1024 bytes per
    // iteration, without which there would be no throughput to check.
    const auto& measured = std::get<runner::OutcomeBenchmarked>(recorder.finished[1].outcome);
    EXPECT_GT(measured.summary.mb_per_second, 0u);
}

// With benchmarks not asked for, the closure passed to iter must run exactly once, and the outcome
// is "Ok" without measurements.
TEST_F(ExecuteRun, WithoutBenchABenchmarkRunsItsBodyOnceAsATest) {
    ASSERT_TRUE(run(settings_with_threads(2), {bench_entry("b", measures)}).ok());
    EXPECT_EQ(recorder.lines_of("finished"), (Lines{"finished b Ok"}));
    EXPECT_EQ(bench_iterations.load(), 1);
}

}  // namespace
