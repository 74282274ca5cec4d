// The pretty and terse reports, written whole for hand-built runs and compared with golden
// files.

#include <gtest/gtest.h>

#include <functional>

#include "selftest/console/report_driving.hpp"
#include "selftest/support/golden.hpp"

namespace console_test {
namespace {

using runner::FinishedTest;
using runner::ReportFormat;
using runner::RunEvent;
using runner::TestKind;

// These descriptors are shared by several scenarios and their names appear in the reports, so
// renaming one changes more than one golden file.
const runner::TestDescriptor PASSES = test_entry("passes");
const runner::TestDescriptor FAILS = test_entry("fails_with_report");
const runner::TestDescriptor FAILS_WITH_NOTE = test_entry("fails_with_note");
const runner::TestDescriptor TOO_SLOW = test_entry("too_slow");
const runner::TestDescriptor SKIPPED = ignored(test_entry("skipped"));
const runner::TestDescriptor SKIPPED_WITH_REASON =
    ignored(test_entry("skipped_with_reason"), "not yet");

// The three builders from here each set a single mode on an otherwise plain entry, which keeps the
// effect of one mode apart from the others.
runner::TestDescriptor should_panic_test() {
    runner::TestDescriptor test = test_entry("must_panic");
    test.should_panic = runner::ExpectedFailure::yes();
    return test;
}
runner::TestDescriptor compile_fail_test() {
    runner::TestDescriptor test = test_entry("must_not_compile");
    test.expect_compile_failure = true;
    return test;
}
runner::TestDescriptor compile_only_test() {
    runner::TestDescriptor test = test_entry("compiles");
    test.compile_only = true;
    return test;
}
// Ignored entries never show a mode, even when they expect a panic.
runner::TestDescriptor ignored_should_panic_test() {
    runner::TestDescriptor test = ignored(test_entry("ignored_must_panic"));
    // The expected text is set although the entry is paired with an ignored outcome in
    // every_outcome, so it has no panic to be matched against.
    test.should_panic = runner::ExpectedFailure::with_text("boom");
    return test;
}

// Ten results: four ok, two failed, one over its time limit and three ignored. Benchmark outcomes
// are left to bench_results. The last entry matters to multi_threaded_run, which makes it the one
// that runs long.
std::vector<FinishedTest> every_outcome() {
    return {
        finished(PASSES, runner::OutcomeOk{}),
        finished(FAILS, runner::OutcomeFailed{},
                 "thread 'fails_with_report' panicked at tests/x.cpp:3:5:\nboom\n"),
        finished(FAILS_WITH_NOTE,
                 runner::OutcomeFailedWithMessage{"test did not panic as expected"},
                 "some output\n"),
        finished(SKIPPED, runner::OutcomeIgnored{}),
        finished(SKIPPED_WITH_REASON, runner::OutcomeIgnored{}),
        finished(TOO_SLOW, runner::OutcomeTimeLimitExceeded{}, "slow output\n"),
        finished(should_panic_test(), runner::OutcomeOk{}),
        finished(compile_fail_test(), runner::OutcomeOk{}),
        finished(compile_only_test(), runner::OutcomeOk{}),
        finished(ignored_should_panic_test(), runner::OutcomeIgnored{}),
    };
}

// Opens with the filtered count and the plan, then gives each test a start directly followed by
// its finish. Ten tests make 22 events, and an empty list makes just the opening two, which is how
// the zero-test scenarios work.
std::vector<RunEvent> single_threaded_run(const std::vector<FinishedTest>& tests,
                                          std::size_t filtered = 0,
                                          std::optional<std::uint64_t> seed = std::nullopt) {
    std::vector<RunEvent> events = {filtered_out(filtered), plan(tests.size(), seed)};
    // The temporary vector lives until the loop ends, so its events can be moved out instead of
    // copied.
    for (RunEvent& event : one_after_another(tests))
        events.push_back(std::move(event));
    return events;
}

// All tests start, one of them runs long, and they finish in reverse order.
std::vector<RunEvent> multi_threaded_run(const std::vector<FinishedTest>& tests) {
    // The filtered count is fixed at 3 and no seed is given. Seven tests make 17 events: two to
    // open, seven starts, one long-running notice and seven finishes.
    std::vector<RunEvent> events = {filtered_out(3), plan(tests.size())};
    for (const FinishedTest& test : tests)
        events.push_back(started(test.descriptor));
    // The list must not be empty, since back() has no element to return then. The test that runs
    // long is also the first to finish, because the loop below goes backwards.
    events.push_back(running_long(tests.back().descriptor));
    for (auto it = tests.rbegin(); it != tests.rend(); ++it)
        events.push_back(done(*it));
    return events;
}

// The count may not exceed the 200 names prepared below, as names[i] is not range checked. The
// largest run here asks for 174.
std::vector<FinishedTest> passing_tests(int count) {
    // Static storage keeps the strings alive for the whole program, so a descriptor built from one
    // cannot outlast its name. They are built once, on the first call.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int i = 0; i < 200; ++i)
            all.push_back("test_" + std::to_string(i));
        return all;
    }();
    std::vector<FinishedTest> tests;
    for (int i = 0; i < count; ++i)
        tests.push_back(finished(test_entry(names[i]), runner::OutcomeOk{}));
    return tests;
}

// Each pair is the warning time followed by the critical time. Unknown tests get no pair here, so
// the 60s and 120s cases in timed_tests rest on what TimeOptions holds for them by default.
runner::TimeOptions report_times() {
    runner::TimeOptions times;
    times.unit = {10ms, 20ms};
    times.integration = {100ms, 200ms};
    times.doc = {1s, 2s};
    return times;
}

// Each kind with a time below its warning, exactly at it, and exactly at the critical time.
std::vector<FinishedTest> timed_tests() {
    // The kind decides which pair of limits a time is held against: 10ms is the warning time for a
    // unit test but far below the 100ms of an integration test.
    static const runner::TestDescriptor unit_fast =
        test_entry("unit_fast", nullptr, TestKind::Unit);
    static const runner::TestDescriptor unit_warn =
        test_entry("unit_at_warn", nullptr, TestKind::Unit);
    static const runner::TestDescriptor unit_crit =
        test_entry("unit_at_critical", nullptr, TestKind::Unit);
    static const runner::TestDescriptor integ_warn =
        test_entry("integration_at_warn", nullptr, TestKind::Integration);
    static const runner::TestDescriptor integ_crit =
        test_entry("integration_over_critical", nullptr, TestKind::Integration);
    static const runner::TestDescriptor doc_fast = test_entry("doc_fast", nullptr, TestKind::Doc);
    static const runner::TestDescriptor doc_warn =
        test_entry("doc_at_warn", nullptr, TestKind::Doc);
    static const runner::TestDescriptor unknown_below =
        test_entry("unknown_59s", nullptr, TestKind::Unknown);
    static const runner::TestDescriptor unknown_warn =
        test_entry("unknown_60s", nullptr, TestKind::Unknown);
    static const runner::TestDescriptor unknown_crit =
        test_entry("unknown_120s", nullptr, TestKind::Unknown);
    // Outcomes are set by hand and do not follow from the times: unknown_crit takes 120s and is
    // still ok. 1234567ns is 1.234567ms, below the unit warning of 10ms, and 12345600us is
    // 12.3456s, well over the integration limit of 200ms. 999ms and 59999ms each sit one
    // millisecond under a warning time. SKIPPED is given no time at all.
    return {
        finished(unit_fast, runner::OutcomeOk{}, {}, 1234567ns),
        finished(unit_warn, runner::OutcomeOk{}, {}, 10ms),
        finished(unit_crit, runner::OutcomeFailed{}, {}, 20ms),
        finished(integ_warn, runner::OutcomeOk{}, {}, 100ms),
        finished(integ_crit, runner::OutcomeTimeLimitExceeded{}, {}, 12345600us),
        finished(doc_fast, runner::OutcomeOk{}, {}, 999ms),
        finished(doc_warn, runner::OutcomeOk{}, {}, 1s),
        finished(unknown_below, runner::OutcomeOk{}, {}, 59999ms),
        finished(unknown_warn, runner::OutcomeOk{}, {}, 60s),
        finished(unknown_crit, runner::OutcomeOk{}, {}, 120s),
        finished(SKIPPED, runner::OutcomeIgnored{}),
    };
}

// The two names differ in length, 11 and 20 characters, so that padding to a common width shows in
// the report.
const runner::TestDescriptor SHORT_BENCH = bench_entry("bench_short", dummy_bench);
const runner::TestDescriptor LONG_BENCH = bench_entry("bench_with_long_name", dummy_bench);

std::vector<FinishedTest> bench_results() {
    // The fields are filled by position, so changing their order in BenchSummary would silently
    // move these numbers. One summary has small values and a zero at the end, the other has large
    // values and a non-zero end.
    runner::BenchSummary fast{12.5, 12.0, 13.25, 1250.0, 0};
    runner::BenchSummary slow{1234567.891, 1000000.0, 1001234.5, 9876543.0, 420};
    return {finished(SHORT_BENCH, runner::OutcomeBenchmarked{fast}),
            finished(LONG_BENCH, runner::OutcomeBenchmarked{slow})};
}

// A show-output run: names out of byte order, one failure without output.
std::vector<FinishedTest> show_output_tests() {
    // In byte order these would be Upper_prints, alpha_quiet, bad_utf8_fails, quiet_fails,
    // zeta_prints, because a capital U (0x55) comes before a small a (0x61). Keep the list out of
    // that order, or a report that sorts could not be told from one that does not.
    static const runner::TestDescriptor zeta = test_entry("zeta_prints");
    static const runner::TestDescriptor alpha = test_entry("alpha_quiet");
    static const runner::TestDescriptor upper = test_entry("Upper_prints");
    static const runner::TestDescriptor bad_utf8 = test_entry("bad_utf8_fails");
    static const runner::TestDescriptor quiet_fail = test_entry("quiet_fails");
    // The bytes ff and fe cannot occur in UTF-8, and e2 82 is the start of a three-byte character
    // that a space cuts short. The space after each escape run is needed in the source too:
    // without it, the c of "cut" would be read as another hex digit.
    return {
        finished(zeta, runner::OutcomeOk{}, "zeta line\n"),
        finished(alpha, runner::OutcomeOk{}),
        finished(upper, runner::OutcomeOk{}, "no line break at the end"),
        finished(bad_utf8, runner::OutcomeFailed{}, "bytes \xff\xfe and \xe2\x82 cut\n"),
        finished(quiet_fail, runner::OutcomeFailed{}),
    };
}

struct Scenario {
    std::string golden;
    // Setup and events are functions, so they run inside the test that needs them. Building the
    // table for registration then creates no event lists.
    std::function<ReportSetup()> setup;
    std::function<std::vector<RunEvent>()> events;
    // Compared with the value end_run returns, separately from the text. Ignored tests and empty
    // runs count as success; a test over its time limit does not.
    bool expect_success;
};

// Colour switches on both the reporter's option and the terminal that can write it, so the two
// stay in step. The format is left at the default of ReportSetup, which is Pretty.
ReportSetup pretty(bool multithreaded = false, bool colour = false) {
    ReportSetup setup;
    setup.options.multithreaded = multithreaded;
    setup.options.color_enabled = colour;
    setup.colour_terminal = colour;
    return setup;
}

// Starts from pretty so that threads and colour mean the same in both formats.
ReportSetup terse(bool multithreaded = false, bool colour = false) {
    ReportSetup setup = pretty(multithreaded, colour);
    setup.format = ReportFormat::Terse;
    return setup;
}

// Makes a setup that differs from a base in a few fields. Base and change are captured by value,
// because the returned function is stored in the static table and outlives the arguments.
template <typename F>
std::function<ReportSetup()> with(ReportSetup base, F change) {
    return [base, change] {
        // The captured base is const inside the lambda, so a copy is changed, and each call starts
        // again from the untouched base.
        ReportSetup setup = base;
        change(setup);
        return setup;
    };
}

// The counterpart of with, for a setup that needs no change.
std::function<ReportSetup()> just(ReportSetup setup) {
    return [setup] { return setup; };
}

const std::vector<Scenario>& scenarios() {
    // Built on the first call and kept, so the returned reference stays valid. Golden names must
    // differ before their first dot, since scenario_name cuts them there and googletest rejects
    // duplicates.
    static const std::vector<Scenario> all = {
        {"pretty_single_thread_every_outcome.txt", just(pretty()),
         [] { return single_threaded_run(every_outcome(), 2); }, false},
        {"pretty_multi_thread_every_outcome_colour.txt", just(pretty(true, true)),
         [] { return multi_threaded_run(every_outcome()); }, false},
        {"pretty_passing_run.txt", just(pretty(true)),
         [] { return multi_threaded_run(passing_tests(7)); }, true},
        {"pretty_one_test_with_seed.txt", just(pretty()),
         [] { return single_threaded_run(passing_tests(1), 6, 42); }, true},
        {"pretty_zero_tests.txt", just(pretty()), [] { return single_threaded_run({}, 7); }, true},
        {"pretty_zero_tests_no_time.txt",
         with(pretty(), [](ReportSetup& s) { s.run_time.reset(); }),
         [] { return single_threaded_run({}, 0); }, true},
        {"pretty_show_output.txt", with(pretty(), [](ReportSetup& s) { s.show_output = true; }),
         [] { return single_threaded_run(show_output_tests()); }, false},
        {"pretty_only_time_failures.txt", just(pretty()),
         [] {
             // No test here fails in the ordinary way, yet the run is expected to end without
             // success because of the time limit alone.
             return single_threaded_run(
                 {finished(PASSES, runner::OutcomeOk{}),
                  finished(TOO_SLOW, runner::OutcomeTimeLimitExceeded{}, "slow output\n")});
         },
         false},
        {"pretty_times_colour.txt",
         with(pretty(false, true), [](ReportSetup& s) { s.options.time_options = report_times(); }),
         [] { return single_threaded_run(timed_tests()); }, false},
        {"pretty_times_plain.txt",
         with(pretty(), [](ReportSetup& s) { s.options.time_options = report_times(); }),
         [] { return single_threaded_run(timed_tests()); }, false},
        // Times present on results but not asked for are not shown.
        {"pretty_times_not_reported.txt", just(pretty()),
         [] { return single_threaded_run(timed_tests()); }, false},
        {"pretty_benchmarks_single_thread.txt",
         with(pretty(false, true),
              [](ReportSetup& s) {
                  s.options.run_benchmarks = true;
                  // The width is that of the longest name, 20, which leaves the 11 characters of
                  // bench_short nine to fill.
                  s.options.name_width = LONG_BENCH.name.size();
              }),
         [] { return single_threaded_run(bench_results()); }, true},
        {"pretty_benchmarks_multi_thread.txt",
         with(pretty(true),
              [](ReportSetup& s) {
                  // Same results and width as the single-threaded scenario, but without colour and
                  // with the second benchmark finishing first.
                  s.options.run_benchmarks = true;
                  s.options.name_width = LONG_BENCH.name.size();
              }),
         [] { return multi_threaded_run(bench_results()); }, true},
        // Benchmarks run once as tests are not padded.
        {"pretty_benchmarks_run_as_tests.txt",
         with(pretty(), [](ReportSetup& s) { s.options.name_width = LONG_BENCH.name.size(); }),
         [] {
             // The same two benchmarks with a plain ok in place of a summary. run_benchmarks stays
             // off while name_width is set, so the width alone must have no effect.
             return single_threaded_run({finished(SHORT_BENCH, runner::OutcomeOk{}),
                                         finished(LONG_BENCH, runner::OutcomeOk{})});
         },
         true},
        {"terse_single_thread_every_outcome.txt", just(terse()),
         [] { return single_threaded_run(every_outcome(), 2); }, false},
        {"terse_multi_thread_every_outcome_colour.txt", just(terse(true, true)),
         [] { return multi_threaded_run(every_outcome()); }, false},
        {"terse_100_passing.txt", just(terse(true)),
         [] { return multi_threaded_run(passing_tests(100)); }, true},
        {"terse_174_passing.txt", just(terse()),
         [] { return single_threaded_run(passing_tests(174)); }, true},
        {"terse_failure_after_five_marks.txt", just(terse()),
         [] {
             // The failure arrives as the sixth of seven results, with marks already written
             // before it and one more to come after it.
             std::vector<FinishedTest> tests = passing_tests(5);
             tests.push_back(finished(FAILS, runner::OutcomeFailed{}, "boom\n"));
             tests.push_back(finished(PASSES, runner::OutcomeOk{}));
             return single_threaded_run(tests);
         },
         false},
        {"terse_failure_first.txt", just(terse()),
         [] {
             // Here the failure has no marks in front of it, and unlike the scenario above it
             // captured no output.
             return single_threaded_run(
                 {finished(FAILS, runner::OutcomeFailed{}), finished(PASSES, runner::OutcomeOk{})});
         },
         false},
        {"terse_only_time_failures.txt", just(terse()),
         [] {
             // The same two results as in pretty_only_time_failures, so the formats can be
             // compared.
             return single_threaded_run(
                 {finished(PASSES, runner::OutcomeOk{}),
                  finished(TOO_SLOW, runner::OutcomeTimeLimitExceeded{}, "slow output\n")});
         },
         false},
        {"terse_show_output.txt", with(terse(), [](ReportSetup& s) { s.show_output = true; }),
         [] { return single_threaded_run(show_output_tests()); }, false},
        {"terse_one_ignored_with_message.txt", just(terse()),
         [] {
             // A run made of one ignored test with a reason; it is expected to succeed.
             return single_threaded_run({finished(SKIPPED_WITH_REASON, runner::OutcomeIgnored{})});
         },
         true},
        {"pretty_one_ignored_with_message.txt", just(pretty()),
         [] {
             return single_threaded_run({finished(SKIPPED_WITH_REASON, runner::OutcomeIgnored{})});
         },
         true},
        // Execution times never show in the terse report.
        {"terse_times.txt",
         with(terse(), [](ReportSetup& s) { s.options.time_options = report_times(); }),
         [] { return single_threaded_run(timed_tests()); }, false},
        {"terse_benchmarks_single_thread.txt",
         with(terse(false, true),
              [](ReportSetup& s) {
                  // This scenario has colour on, and the multi-threaded one after it does not.
                  s.options.run_benchmarks = true;
                  s.options.name_width = LONG_BENCH.name.size();
              }),
         [] { return single_threaded_run(bench_results()); }, true},
        {"terse_benchmarks_multi_thread.txt",
         with(terse(true),
              [](ReportSetup& s) {
                  s.options.run_benchmarks = true;
                  s.options.name_width = LONG_BENCH.name.size();
              }),
         [] { return multi_threaded_run(bench_results()); }, true},
    };
    return all;
}

class ReportGolden : public ::testing::TestWithParam<Scenario> {};

TEST_P(ReportGolden, WritesTheWholeReport) {
    const Scenario& scenario = GetParam();
    // Both functions are called afresh here, so nothing carries over from one scenario to another.
    ReportRun run = run_report(scenario.setup(), scenario.events());
    selftest::expect_golden("console/" + scenario.golden, run.text);
    EXPECT_EQ(run.success, scenario.expect_success);
    // Text alone would not reveal a late flush, as the sink stores bytes at once whether or not
    // they are flushed.
    EXPECT_TRUE(run.flushed_every_piece);
}

// googletest does not accept a dot in a case name, so the extension goes: "pretty_passing_run.txt"
// becomes pretty_passing_run.
std::string scenario_name(const ::testing::TestParamInfo<Scenario>& info) {
    return info.param.golden.substr(0, info.param.golden.find('.'));
}

// A case is then selected as Reports/ReportGolden.WritesTheWholeReport/pretty_passing_run, for
// example.
INSTANTIATE_TEST_SUITE_P(Reports, ReportGolden, ::testing::ValuesIn(scenarios()), scenario_name);

}  // namespace
}  // namespace console_test
