#pragma once
// How a test's ending becomes its outcome.

#include <chrono>
#include <optional>
#include <string>

#include "failure/assertion.hpp"
#include "runner/events.hpp"
#include "runner/options/settings.hpp"

namespace runner {

// How a test's run ended.
struct TestEnding {
    enum class Kind { Returned, Failed, FailedWithoutText };
    Kind kind = Kind::Returned;
    std::string text;          // the failure text for Failed
    std::string payload_type;  // FailedWithoutText: the thrown object's type, e.g. "int"
    // Failed by a raised check: where the check stands (its file is static text).
    failure::SourceLocation check{};
};

// The verdict: the test's ending against what it expected (should_panic), and with
// --ensure-time a passing test past its critical time (time_threshold_for) is a failure.
TestOutcome classify_outcome(const TestDescriptor& test, const TestEnding& ending,
                             const std::optional<TimeOptions>& time_options,
                             std::optional<std::chrono::nanoseconds> exec_time);

}  // namespace runner
