#pragma once
// The records that selection, execution and the report styles exchange.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/errors/io_error.hpp"
#include "runner/test_descriptor.hpp"

namespace runner {

using platform::IoError;
using platform::IoResult;

// Position of an entry in the filtered list; survives shuffling, never printed.
using TestId = std::size_t;

// Measurements of one benchmark, in nanoseconds per iteration.
struct BenchSummary {
    double median = 0;
    double min = 0;
    double max = 0;
    double sum = 0;
    std::uint64_t mb_per_second = 0;  // 0 when not measured
};

struct OutcomeOk {};
struct OutcomeFailed {};
struct OutcomeFailedWithMessage {
    std::string message;
};
struct OutcomeIgnored {};
struct OutcomeBenchmarked {
    BenchSummary summary;
};
struct OutcomeTimeLimitExceeded {};

using TestOutcome = std::variant<OutcomeOk, OutcomeFailed, OutcomeFailedWithMessage, OutcomeIgnored,
                                 OutcomeBenchmarked, OutcomeTimeLimitExceeded>;

// Failed, FailedWithMessage and TimeLimitExceeded count as failures.
bool is_failure(const TestOutcome& outcome);

// What a failed test's failure said and, when a check raised it, where that check stands:
// for reports that point at the failing line rather than show the whole captured output.
struct TestFailure {
    std::string message;
    std::string check_file;  // as the build recorded it; empty when no check raised it
    std::uint32_t check_line = 0;
    std::uint32_t check_column = 0;
};

struct FinishedTest {
    TestId id = 0;
    TestDescriptor descriptor;
    TestOutcome outcome;
    std::optional<std::chrono::nanoseconds> exec_time;
    std::string captured_output;
    // Set for the outcome Failed of a test run (not a benchmark). Shared, so that a finished
    // test stays as cheap to move as it was for the passing tests of a large run.
    std::shared_ptr<const TestFailure> failure{};
};

struct EventFilteredOut {
    std::size_t count;
};
struct EventRunPlan {
    std::size_t count;
    std::optional<std::uint64_t> seed;
};
struct EventTestStarted {
    TestDescriptor descriptor;
};
// Sent once for a test still running LONG_RUNNING_WARNING after its start (the engine's
// deadline; the reports quote it).
struct EventTestRunningLong {
    TestDescriptor descriptor;
};
inline constexpr std::chrono::seconds LONG_RUNNING_WARNING{60};
struct EventTestFinished {
    FinishedTest test;
};
using RunEvent = std::variant<EventFilteredOut, EventRunPlan, EventTestStarted,
                              EventTestRunningLong, EventTestFinished>;

}  // namespace runner
