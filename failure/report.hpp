#pragma once
// Failure reports: the text a failed check leaves in its test's captured output (or on
// standard error when nothing captures).

#include <functional>

#include "failure/assertion.hpp"

namespace failure {

// Writes one report: "\nthread '{name}' ({id}) panicked at {location}:\n{message}\n" and
// then the backtrace or the once-per-process note.
void write_failure_report(const AssertionFailure& failure);

// A failure that must not propagate ("panic in a function that cannot unwind").
struct ReportContext {
    bool can_unwind = true;
};

// The writer raise_failure calls. The runner puts a wrapper in front of the standard one
// while it captures output; set_report_writer returns the writer it replaced.
using ReportWriter = std::function<void(const AssertionFailure&, const ReportContext&)>;
ReportWriter set_report_writer(ReportWriter writer);
ReportWriter standard_report_writer();

}  // namespace failure
