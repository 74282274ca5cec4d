#pragma once
// Which registered tests take part in a run or a listing, and in which order.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/events.hpp"
#include "runner/options/settings.hpp"
#include "runner/report/reporters.hpp"

namespace runner {

// One entry of the run's own copy of the table. `as_benchmark` is true while the entry
// runs as a benchmark (descriptor.bench set and benchmarks requested).
struct RunEntry {
    TestId id = 0;
    TestDescriptor descriptor;
    bool as_benchmark = false;
};

// Entries passing the filters, skip patterns, should-panic exclusion and ignored mode, in
// input order (ignore flags adjusted in the copies).
std::vector<TestDescriptor> select_tests(const RunSettings& settings,
                                         const std::vector<TestDescriptor>& entries);

struct RunPlanResult {
    std::vector<RunEntry> tests;       // in run order (shuffled when seeded)
    std::vector<RunEntry> benchmarks;  // never shuffled
};

using EventHandler = std::function<IoResult<void>(const RunEvent&)>;

// Selects, converts or keeps benchmarks, assigns ids, sends FilteredOut and RunPlan to the
// handler and applies the seeded shuffle.
IoResult<RunPlanResult> plan_run(const RunSettings& settings,
                                 const std::vector<TestDescriptor>& entries,
                                 const EventHandler& handler);

// Writes the listing through `reporter` (and the log file when set).
IoResult<void> list_tests(const RunSettings& settings, const std::vector<TestDescriptor>& entries,
                          Reporter& reporter);

}  // namespace runner
