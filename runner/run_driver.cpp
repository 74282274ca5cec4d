/*
 * Runs the tests and turns each event into a log line, a report call and a change in the tally.
 * run_driver builds the reporter from the settings, wraps it when a JUnit file or GitHub Actions
 * calls for it, and gives execute_run a callback that leads to RunDriver::handle. The tally is the
 * shared state: RunDriver fills it, and the reporter reads it at each finished test and at the
 * end. The plan event triggers begin_run, while end_run is called only after execute_run has
 * succeeded and no request to end has arrived.
 */
#include "runner/run_driver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "platform/exit/exit_cleanup.hpp"
#include "runner/github_actions/actions_environment.hpp"
#include "runner/github_actions/actions_reporter.hpp"
#include "runner/github_actions/command_guard_frame.hpp"
#include "runner/github_actions/uncaptured_report_guard.hpp"
#include "runner/protocol/whole_file_sink.hpp"
#include "runner/report/reporters.hpp"
#include "runner/report/text_forms.hpp"

namespace runner {
namespace {

// The outcome part of a log line. std::visit needs an overload for each alternative, so a new
// outcome type does not compile until it gets its wording here.
std::string verdict(const FinishedTest& test) {
    struct Visitor {
        const TestDescriptor& descriptor;
        std::string operator()(const OutcomeOk&) const { return "ok"; }
        std::string operator()(const OutcomeFailed&) const { return "failed"; }
        std::string operator()(const OutcomeFailedWithMessage& failed) const {
            return fmt::format("failed: {}", failed.message);
        }
        std::string operator()(const OutcomeIgnored&) const {
            if (descriptor.ignore_message)
                return fmt::format("ignored: {}", *descriptor.ignore_message);
            return "ignored";
        }
        std::string operator()(const OutcomeBenchmarked& bench) const {
            return bench_summary_form(bench.summary);
        }
        std::string operator()(const OutcomeTimeLimitExceeded&) const {
            return "failed (time limit exceeded)";
        }
    };
    return std::visit(Visitor{test.descriptor}, test.outcome);
}

}  // namespace

// A passing test named "add" that took one millisecond gives "ok add <0.001s>". Without a measured
// time the part in angle brackets is missing.
std::string log_line(const FinishedTest& test) {
    std::string line = fmt::format("{} {}", verdict(test), test.descriptor.name);
    if (test.exec_time)
        line += fmt::format(" <{}>", test_time_form(*test.exec_time));
    line += '\n';
    return line;
}

IoResult<void> RunDriver::handle(const RunEvent& event) {
    if (const auto* filtered = std::get_if<EventFilteredOut>(&event)) {
        // No reporter call goes with this event; the number surfaces later, in the result line.
        tally_.filtered_out = filtered->count;
        return {};
    }
    if (const auto* plan = std::get_if<EventRunPlan>(&event)) {
        tally_.total = plan->count;
        return reporter_.begin_run(plan->count, plan->seed);
    }
    if (const auto* started = std::get_if<EventTestStarted>(&event)) {
        return reporter_.test_started(started->descriptor);
    }
    if (const auto* running = std::get_if<EventTestRunningLong>(&event)) {
        return reporter_.test_running_long(running->descriptor);
    }
    // Each other kind of event has returned by now. std::get throws on a mismatch, so a new kind
    // needs its own branch above this line.
    return finished(std::get<EventTestFinished>(event).test);
}

IoResult<void> RunDriver::finished(const FinishedTest& test) {
    // The log comes first, and an error from it ends the call before the test is reported or
    // counted.
    if (tally_.log)
        PLATFORM_TRY(tally_.log->write(log_line(test)));
    // The report sees the tally as it was before this test.
    PLATFORM_TRY(reporter_.test_finished(test, tally_));
    count(test);
    return {};
}

// Each test adds to exactly one of the counters passed, ignored, measured and failed, which the
// result line prints later.
void RunDriver::count(const FinishedTest& test) {
    if (std::holds_alternative<OutcomeOk>(test.outcome)) {
        ++tally_.passed;
        // Reports list passing tests only to show their output; a run of many tests keeps
        // nothing per passing test otherwise.
        if (tally_.show_output)
            tally_.successes.push_back({test.descriptor, test.captured_output});
        return;
    }
    TallyEntry entry{test.descriptor, test.captured_output};
    if (std::holds_alternative<OutcomeIgnored>(test.outcome)) {
        ++tally_.ignored;
        tally_.ignores.push_back(std::move(entry));
    } else if (std::holds_alternative<OutcomeBenchmarked>(test.outcome)) {
        // Only the number is kept. The entry made above is dropped, since the figures have already
        // gone to the reporter with the finished test.
        ++tally_.measured;
    } else if (std::holds_alternative<OutcomeFailed>(test.outcome)) {
        ++tally_.failed;
        tally_.failures.push_back(std::move(entry));
    } else if (const auto* failed = std::get_if<OutcomeFailedWithMessage>(&test.outcome)) {
        ++tally_.failed;
        // The failures section prints captured output only, so the message is added to it. This
        // also makes the output non-empty, so a test that printed nothing still gets a block
        // showing its message.
        entry.captured_output += fmt::format("note: {}", failed->message);
        tally_.failures.push_back(std::move(entry));
    } else {
        // This branch takes whatever is left, which is the exceeded time limit. Such a test counts
        // as failed but goes into a list of its own, so a report that prints only failures does
        // not name it.
        ++tally_.failed;
        tally_.time_failures.push_back(std::move(entry));
    }
}

// Only benchmarks count, since only their names are padded: with benchmark names of 5 and 9 bytes
// the result is 9, however long the other names are. Without benchmarks it is 0 and nothing is
// padded.
std::size_t benchmark_name_width(const std::vector<TestDescriptor>& tests) {
    std::size_t width = 0;
    for (const TestDescriptor& test : tests) {
        if (test.bench != nullptr)
            width = std::max(width, test.name.size());
    }
    return width;
}

std::unique_ptr<Reporter> make_reporter(const RunSettings& settings, ReportUse use,
                                        std::unique_ptr<ReportOutput> out, const ReportLook& look) {
    TextReportOptions options;
    options.color_enabled = look.color_enabled;
    options.multithreaded = look.multithreaded;
    options.name_width = look.name_width;
    options.time_options = settings.time_options;
    options.run_benchmarks = settings.run_benchmarks;
    options.block_frame = look.block_frame;
    switch (settings.format) {
        case ReportFormat::Terse:
            return make_terse_reporter(std::move(out), options);
        case ReportFormat::Json:
            return make_json_reporter(std::move(out));
        case ReportFormat::Junit:
            // A JUnit document is made only for a real run. For another use the format falls
            // through to the pretty reporter below.
            if (use == ReportUse::Run)
                return make_junit_reporter(std::move(out));
            break;
        case ReportFormat::Pretty:
            break;
    }
    return make_pretty_reporter(std::move(out), options);
}

// The result is true when the reporter's end_run finds that the run passed, and false for failed
// tests or a requested end. An error means that the run or its reporting could not be completed.
IoResult<bool> run_driver(const RunSettings& settings, const std::vector<TestDescriptor>& tests,
                          const ExecutionTuning& tuning) {
    const bool color = color_enabled(settings);
    // On GitHub Actions only; nothing else of a run changes there.
    const auto actions = github_actions::read_actions_environment();
    ReportLook look{.color_enabled = color,
                    .multithreaded = effective_threads(settings) > 1,
                    .name_width = benchmark_name_width(tests)};
    if (actions)
        look.block_frame = github_actions::make_command_guard_frame();
    std::unique_ptr<Reporter> reporter =
        make_reporter(settings, ReportUse::Run, open_report_output(color), look);
    if (settings.junit_file) {
        // The report on standard output is the first of the pair, so it sees each event before the
        // file report does, and its verdict is the one returned.
        reporter = make_tee_reporter(
            std::move(reporter),
            make_junit_file_reporter(make_plain_out(make_whole_file_sink(*settings.junit_file))));
    }
    // Declared at function level so that a guard created below lasts until the function returns,
    // past end_run. Being declared after the reporter, it is also destroyed before it.
    std::optional<github_actions::UncapturedReportGuard> uncaptured_guard;
    if (actions) {
        // This wrapper goes on last and so also encloses the pair made for a JUnit file.
        reporter = github_actions::make_actions_reporter(
            std::move(reporter),
            {*actions, settings.time_options, github_actions::summary_title(settings)},
            github_actions::make_stderr_sink());
        if (settings.no_capture)
            uncaptured_guard.emplace();
    }
    RunTally tally;
    tally.show_output = settings.show_output;
    if (settings.logfile) {
        // A log file that cannot be created ends the function here, before a single test has run.
        PLATFORM_TRY_ASSIGN(tally.log, LogFile::create(*settings.logfile));
    }
    RunDriver driver(*reporter, tally);
    // Once a request to end has arrived, its clean-up kills the tools in flight and refuses
    // new homes: the tests that end then fail by its doing, not the tool's. Nothing more is
    // reported (no results, no summary, no JUnit file); the request's status tells how the
    // run ended, and a test driver writes its own record of an interrupted run.
    const auto handle = [&driver](const RunEvent& event) -> IoResult<void> {
        if (platform::ending_on_request())
            return {};
        return driver.handle(event);
    };
    // A steady clock is not affected when the system time is changed during the run. The span
    // includes the logging and reporting done in the callback, but not end_run.
    const auto start = std::chrono::steady_clock::now();
    // An error here leaves the function without end_run, so no summary is written.
    PLATFORM_TRY(execute_run(settings, tests, handle, tuning));
    // This must be set before end_run, which prints it in the result line.
    tally.exec_time = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start);
    // Asked again because the request can arrive after the last event has been handled.
    if (platform::ending_on_request())
        return false;  // the request's thread ends the process
    return reporter->end_run(tally);
}

}  // namespace runner
