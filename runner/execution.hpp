#pragma once
// The execution engine: runs selected entries on named worker threads, captures their
// output, classifies how each ended and hands events to the report driver.

#include <chrono>
#include <optional>
#include <string>

#include "runner/events.hpp"
#include "runner/selection.hpp"
#include "runner/settings.hpp"

namespace runner {

// Knobs of the engine that its own tests change; the product uses the defaults.
struct ExecutionTuning {
    std::chrono::nanoseconds long_running_warning = LONG_RUNNING_WARNING;
};

IoResult<void> execute_run(const RunSettings& settings, const std::vector<TestDescriptor>& entries,
                           const EventHandler& handler, const ExecutionTuning& tuning = {});

// How a test's run ended.
struct TestEnding {
    enum class Kind { Returned, Failed, FailedWithoutText };
    Kind kind = Kind::Returned;
    std::string text;          // the failure text for Failed
    std::string payload_type;  // FailedWithoutText: the thrown object's type, e.g. "int"
};

TestOutcome classify_outcome(const TestDescriptor& test, const TestEnding& ending,
                             const std::optional<TimeOptions>& time_options,
                             std::optional<std::chrono::nanoseconds> exec_time);

}  // namespace runner
