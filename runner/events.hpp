#pragma once
// The records that selection, execution and the report styles exchange.

#include <chrono>
#include <cstddef>
#include <cstdint>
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

struct FinishedTest {
    TestId id = 0;
    TestDescriptor descriptor;
    TestOutcome outcome;
    std::optional<std::chrono::nanoseconds> exec_time;
    std::string captured_output;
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
