#pragma once
// The report writer a raised failure goes to, and how it reaches it.

#include <functional>

#include "failure/assertion.hpp"

namespace failure {

// A failure that must not propagate ("panic in a function that cannot unwind").
struct ReportContext {
    bool can_unwind = true;
};

// The writer raise_failure calls. The runner puts a wrapper in front of the standard one
// while it captures output; set_report_writer returns the writer it replaced.
using ReportWriter = std::function<void(const AssertionFailure&, const ReportContext&)>;
ReportWriter set_report_writer(ReportWriter writer);
ReportWriter standard_report_writer();

// Internal to the failure machinery.

// Calls the current report writer, marking this thread as inside it meanwhile.
void dispatch_report(const AssertionFailure& failure, const ReportContext& context);
// True while this thread is inside the report writer.
bool is_writing_report();

}  // namespace failure
