/*
 * Turns hand-built events into a finished report held in a string, without running a test.
 * run_report stacks a StringSink under a plain or terminfo output, gives that to a pretty or terse
 * reporter, and lets a RunDriver pass the events on before end_run closes the report. The sink
 * counts bytes since the last flush, which lets run_report check flushing after each step. Events
 * are handled strictly in the order the caller lists them.
 */
#include "selftest/console/report_driving.hpp"

#include <gtest/gtest.h>

#include "failure/debug_form.hpp"
#include "runner/run_driver.hpp"
#include "runner/terminal/terminfo.hpp"
#include "runner/terminal/terminfo_terminal.hpp"

namespace console_test {

runner::IoResult<void> StringSink::write(std::string_view bytes) {
    text_.append(bytes);
    unflushed_ += bytes.size();
    return {};
}

runner::IoResult<void> StringSink::flush() {
    unflushed_ = 0;
    return {};
}

runner::IoResult<void> FailingSink::write(std::string_view) {
    // The counter is tested before it drops: starting from 2, writes one and two succeed and the
    // third fails, as do those after it.
    if (good_writes_-- > 0)
        return {};
    return platform::IoError::from_kind(platform::ErrorKind::BrokenPipe);
}

void dummy_bench(runner::Bencher&) {}

runner::RunEvent plan(std::size_t count, std::optional<std::uint64_t> seed) {
    return runner::EventRunPlan{count, seed};
}
runner::RunEvent filtered_out(std::size_t count) {
    return runner::EventFilteredOut{count};
}
runner::RunEvent started(const runner::TestDescriptor& test) {
    return runner::EventTestStarted{test};
}
runner::RunEvent running_long(const runner::TestDescriptor& test) {
    return runner::EventTestRunningLong{test};
}
runner::RunEvent done(runner::FinishedTest test) {
    return runner::EventTestFinished{std::move(test)};
}

std::vector<runner::RunEvent> one_after_another(const std::vector<runner::FinishedTest>& tests) {
    std::vector<runner::RunEvent> events;
    for (const runner::FinishedTest& test : tests) {
        events.push_back(started(test.descriptor));
        events.push_back(done(test));
    }
    return events;
}

ReportRun run_report(const ReportSetup& setup, const std::vector<runner::RunEvent>& events) {
    ReportRun run;
    auto sink = std::make_unique<StringSink>(run.text);
    // Taken before the move below. The sink object stays where it is on the heap, so the view
    // holds while the reporter owns the output.
    const StringSink& sink_view = *sink;
    std::unique_ptr<runner::ReportOutput> out;
    if (setup.colour_terminal) {
        out = runner::make_terminfo_terminal(std::move(sink), runner::msyscon_builtin_terminfo());
    } else {
        out = runner::make_plain_out(std::move(sink));
    }
    std::unique_ptr<runner::Reporter> reporter =
        setup.format == runner::ReportFormat::Terse
            ? runner::make_terse_reporter(std::move(out), setup.options)
            : runner::make_pretty_reporter(std::move(out), setup.options);

    runner::RunTally tally;
    tally.show_output = setup.show_output;
    runner::RunDriver driver(*reporter, tally);
    for (const runner::RunEvent& event : events) {
        auto handled = driver.handle(event);
        if (!handled.ok()) {
            // An early return keeps the text so far and leaves success false.
            ADD_FAILURE() << "event failed: " << failure::debug_io_error(handled.error());
            return run;
        }
        // Checked after each event, because a later flush would reset the count and hide the
        // lapse.
        if (sink_view.unflushed() != 0)
            run.flushed_every_piece = false;
    }
    // Must be set before end_run, which receives the tally; an empty run_time is allowed.
    tally.exec_time = setup.run_time;
    auto ended = reporter->end_run(tally);
    if (!ended.ok()) {
        ADD_FAILURE() << "end_run failed: " << failure::debug_io_error(ended.error());
        return run;
    }
    if (sink_view.unflushed() != 0)
        run.flushed_every_piece = false;
    run.success = ended.value();
    return run;
}

}  // namespace console_test
