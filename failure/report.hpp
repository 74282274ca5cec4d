#pragma once
// Failure reports: the text a failed check leaves in its test's captured output (or on
// standard error when nothing captures).

#include "failure/assertion.hpp"

namespace failure {

// Writes one report: "\nthread '{name}' ({id}) panicked at {location}:\n{message}\n" and
// then the backtrace or the once-per-process note.
void write_failure_report(const AssertionFailure& failure);

}  // namespace failure
