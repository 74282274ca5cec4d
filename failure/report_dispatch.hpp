#pragma once
// Internal to the failure machinery: how a raised failure reaches the current writer.

#include "failure/report.hpp"

namespace failure {

// Calls the current report writer, marking this thread as inside it meanwhile.
void dispatch_report(const AssertionFailure& failure, const ReportContext& context);
// True while this thread is inside the report writer.
bool is_writing_report();
// Counts a failure this thread raised (see failure_depth).
void count_failure_raised();

// Writes "panicked at {location}:\n{message}\n{reason}" to standard error and ends the
// process abnormally.
[[noreturn]] void abort_with(const AssertionFailure& failure, std::string_view reason);

}  // namespace failure
