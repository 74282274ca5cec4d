/*
 * Turns a failed check into a report followed by an exception. raise_failure counts the failure on
 * the current thread, hands it to dispatch_report and then throws; whoever catches it calls
 * failure_caught to bring the count back down. A failure raised while a report is being written
 * ends the process through abort_with instead.
 */
#include "failure/assertion.hpp"

#include <fmt/format.h>

#include "failure/report_writer.hpp"
#include "platform/exit/abort.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/stdio/stdio.hpp"

namespace failure {
namespace {

thread_local unsigned raised_and_propagating = 0;

}  // namespace

std::string SourceLocation::display() const {
    std::string path(file != nullptr ? file : "");
    const char separator = platform::path_separator();
    for (char& c : path)
        if (c == '/' || c == '\\')
            c = separator;
    return fmt::format("{}:{}:{}", path, line, column);
}

unsigned failure_depth() {
    return raised_and_propagating;
}

void failure_caught() {
    // At zero the count stays put, since an unsigned value would otherwise wrap to its maximum.
    if (raised_and_propagating > 0)
        --raised_and_propagating;
}

void count_failure_raised() {
    ++raised_and_propagating;
}

void abort_with(const AssertionFailure& failure, std::string_view reason) {
    (void)platform::write_stderr(fmt::format(
        "panicked at {}:\n{}\n{}", failure.location().display(), failure.message(), reason));
    platform::abort_process();
}

void raise_failure(std::string message, SourceLocation location) {
    AssertionFailure failure(std::move(message), location);
    if (is_writing_report())
        abort_with(failure, "thread panicked while processing panic. aborting.\n");
    count_failure_raised();
    dispatch_report(failure, ReportContext{});
    throw failure;
}

}  // namespace failure
