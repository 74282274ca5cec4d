#pragma once
// The execution engine: runs selected entries on named worker threads, captures their
// output, classifies how each ended and hands events to the report driver.

#include <chrono>
#include <vector>

#include "runner/events.hpp"
#include "runner/options/settings.hpp"
#include "runner/selection/selection.hpp"

namespace runner {

// Knobs of the engine that its own tests change; the product uses the defaults.
struct ExecutionTuning {
    std::chrono::nanoseconds long_running_warning = LONG_RUNNING_WARNING;
};

IoResult<void> execute_run(const RunSettings& settings, const std::vector<TestDescriptor>& entries,
                           const EventHandler& handler, const ExecutionTuning& tuning = {});

}  // namespace runner
