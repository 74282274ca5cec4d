#include "runner/entry.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "capture/capture.hpp"
#include "failure/assertion.hpp"
#include "failure/debug_form.hpp"
#include "failure/non_unwinding.hpp"
#include "failure/report.hpp"
#include "failure/report_writer.hpp"
#include "platform/exit/end_process.hpp"
#include "platform/exit/exit_cleanup.hpp"
#include "platform/exit/exit_signals.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/arguments.hpp"
#include "platform/stdio/stdio.hpp"
#include "runner/engine/payload.hpp"
#include "runner/options/settings.hpp"
#include "runner/protocol/premature_exit_file.hpp"
#include "runner/protocol/test_protocol.hpp"
#include "runner/protocol/warnings_file.hpp"
#include "runner/run_driver.hpp"
#include "runner/selection/selection.hpp"
#include "runner/terminal/report_output.hpp"

namespace runner {
namespace {

// Workers abandoned by fail-fast or an I/O error may still be running, so the process ends
// without running static destructors under them; their tool runs and temporary homes are
// ended and removed first.
[[noreturn]] void exit_failed() {
    platform::run_exit_cleanups();
    platform::end_process_at_once(FAILURE_EXIT_STATUS);
}

[[noreturn]] void exit_with_error_line(const std::string& line) {
    (void)platform::write_stderr(line);
    exit_failed();
}

// While tests run: with capture on, test threads' std::cout/std::cerr go to their capture
// buffer, and a failure that cannot propagate first shows the test's captured output. Once
// a request to end has arrived, a failure is the clean-up's doing (a killed tool, a home
// refused) and no report of it is written, also where nothing captures it.
class CaptureAroundRun {
  public:
    explicit CaptureAroundRun(bool capture) {
        failure::set_report_writer(
            [capture, standard = failure::standard_report_writer()](
                const failure::AssertionFailure& raised, const failure::ReportContext& context) {
                if (platform::ending_on_request())
                    return;
                if (capture && !context.can_unwind) {
                    if (capture::CaptureHandle captured = capture::set_capture(nullptr))
                        (void)platform::write_stdout(captured->contents());
                }
                standard(raised, context);
            });
        if (capture)
            capture::route_standard_streams_through_capture();
    }
    ~CaptureAroundRun() { failure::set_report_writer(failure::standard_report_writer()); }
    CaptureAroundRun(const CaptureAroundRun&) = delete;
    CaptureAroundRun& operator=(const CaptureAroundRun&) = delete;
};

void list(const RunSettings& settings, const std::vector<TestDescriptor>& tests) {
    auto reporter =
        make_reporter(settings, ReportUse::Listing, make_plain_out(std::make_unique<StdoutSink>()));
    auto listed = list_tests(settings, tests, *reporter);
    if (!listed.ok())
        exit_with_error_line(fmt::format("error: io error when listing tests: {}\n",
                                         failure::debug_io_error(listed.error())));
}

void run(const RunSettings& settings, const std::vector<TestDescriptor>& tests,
         const ExecutionTuning& tuning) {
    IoResult<bool> passed = [&] {
        CaptureAroundRun capture(!settings.no_capture);
        return run_driver(settings, tests, tuning);
    }();
    if (!passed.ok())
        exit_with_error_line(fmt::format("error: io error when running tests: {}\n",
                                         failure::debug_io_error(passed.error())));
    if (!passed.value())
        exit_failed();
}

// Does what a test driver asked for in the environment before anything runs: the shard
// status file is touched and the premature-exit file made (its owner removes it once the
// reports are written). Either failing is an error of the run.
std::unique_ptr<PrematureExitFile> follow_test_protocol(const TestProtocol& protocol,
                                                        RunSettings& settings) {
    set_warnings_file(protocol.warnings_file);
    if (settings.logfile)
        append_to_warnings_file("warning: `--logfile` is deprecated\n");
    apply_test_protocol(protocol, settings);
    std::unique_ptr<PrematureExitFile> marker;
    if (protocol.premature_exit_file) {
        auto made = PrematureExitFile::create(*protocol.premature_exit_file);
        if (!made.ok())
            exit_with_error_line(
                fmt::format("error: failed to create the premature-exit file {}: {}\n",
                            failure::debug_text(*protocol.premature_exit_file),
                            failure::display_io_error(made.error())));
        marker = std::move(made).value();
    }
    if (protocol.shard_status_file && !settings.list) {
        auto touched = platform::append_file(*protocol.shard_status_file, "");
        if (!touched.ok())
            exit_with_error_line(
                fmt::format("error: failed to write the shard status file {}: {}\n",
                            failure::debug_text(*protocol.shard_status_file),
                            failure::display_io_error(touched.error())));
    }
    return marker;
}

}  // namespace

void runner_main(const TestDescriptor* tests, std::size_t count) {
    runner_main(tests, count, ExecutionTuning{});
}

void runner_main(const TestDescriptor* tests, std::size_t count, const ExecutionTuning& tuning) {
    // First, while this is the only thread: every thread started later inherits the mask.
    platform::end_cleanly_on_exit_signals();
    failure::install_non_unwinding_handler();
    platform::ignore_broken_pipe_signal();
    platform::use_binary_standard_streams();
    // Reports write unbuffered; what tests print through std::cout must not lag behind them
    // when it is not captured.
    std::cout << std::unitbuf;

    const auto arguments = platform::process_arguments();
    if (!arguments)
        exit_with_error_line("error: an argument of the command line is not valid Unicode\n");
    const std::vector<TestDescriptor> table(tests, tests + count);

    const ParseOutcome outcome = parse_settings(*arguments);
    if (const auto* rejected = std::get_if<Rejected>(&outcome))
        exit_with_error_line(fmt::format("error: {}\n", rejected->text));
    if (std::holds_alternative<HelpShown>(outcome))
        return;

    RunSettings settings = std::get<Parsed>(outcome).settings;
    auto protocol = read_test_protocol();
    if (const auto* error = std::get_if<std::string>(&protocol))
        exit_with_error_line(fmt::format("error: {}\n", *error));
    const auto marker = follow_test_protocol(std::get<TestProtocol>(protocol), settings);
    if (settings.list) {
        list(settings, table);
    } else {
        if (!settings.filters.empty() && select_tests(settings, table).empty())
            append_to_warnings_file("warning: no test matched the filter\n");
        run(settings, table, tuning);
    }
}

int run_test_main(const TestDescriptor* tests, std::size_t count, const ExecutionTuning& tuning) {
    try {
        runner_main(tests, count, tuning);
        platform::run_exit_cleanups();
        platform::end_process(0);
    } catch (const failure::AssertionFailure&) {
        // Its report was written on standard error where it was raised.
        failure::failure_caught();
    } catch (...) {
        failure::write_failure_report(failure::AssertionFailure(
            NON_TEXT_FAILURE_PLACEHOLDER,
            failure::SourceLocation::from(std::source_location::current())));
    }
    // A failure can escape while workers still run (a thread that could not be started,
    // with others already running tests), so static destructors must not run under them.
    exit_failed();
}

}  // namespace runner
