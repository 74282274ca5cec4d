#pragma once
// The records that selection, execution and the report styles exchange, and the interface
// every report style implements.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/io_error.hpp"
#include "runner/log_file.hpp"
#include "runner/test_descriptor.hpp"

namespace runner {

using platform::IoError;
using platform::IoResult;

// Position of an entry in the filtered list; survives shuffling, never printed.
using TestId = std::size_t;

struct ListingCounts {
    std::size_t tests = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
};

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
struct EventTestRunningLong {
    TestDescriptor descriptor;
};
struct EventTestFinished {
    FinishedTest test;
};
using RunEvent = std::variant<EventFilteredOut, EventRunPlan, EventTestStarted,
                              EventTestRunningLong, EventTestFinished>;

// When a still-running test is announced as long-running.
inline constexpr std::chrono::seconds LONG_RUNNING_WARNING{60};
// Exit status of a failed run, a rejected command line and a fatal I/O error.
inline constexpr int FAILURE_EXIT_STATUS = 101;

struct TallyEntry {
    TestDescriptor descriptor;
    std::string captured_output;
};

struct RunTally {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    std::optional<std::chrono::nanoseconds> exec_time;
    std::vector<TallyEntry> successes;  // kept only when show_output: reports need them for that
    std::vector<TallyEntry> failures;
    std::vector<TallyEntry> time_failures;
    std::vector<TallyEntry> ignores;
    bool show_output = false;
    std::unique_ptr<LogFile> log;
};

class Reporter {
  public:
    virtual ~Reporter() = default;

    virtual IoResult<void> begin_listing() = 0;
    virtual IoResult<void> list_entry(const TestDescriptor& test, std::string_view entry_word) = 0;
    virtual IoResult<void> end_listing(const ListingCounts& counts) = 0;

    virtual IoResult<void> begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) = 0;
    virtual IoResult<void> test_started(const TestDescriptor& test) = 0;
    virtual IoResult<void> test_running_long(const TestDescriptor& test) = 0;
    virtual IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) = 0;
    // True when no test failed.
    virtual IoResult<bool> end_run(const RunTally& tally) = 0;
};

}  // namespace runner
