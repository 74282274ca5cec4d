#pragma once
// The run driver: builds the report, feeds it every run event, keeps the tally.

#include <memory>
#include <vector>

#include "runner/engine/execution.hpp"
#include "runner/events.hpp"
#include "runner/options/settings.hpp"
#include "runner/report/reporters.hpp"
#include "runner/terminal/report_output.hpp"

namespace runner {

// Runs the tests and returns whether every test passed, or the first I/O error.
IoResult<bool> run_driver(const RunSettings& settings, const std::vector<TestDescriptor>& tests,
                          const ExecutionTuning& tuning = {});

// Same, writing through the given output (for the runner's own tests).
IoResult<bool> run_driver_to(const RunSettings& settings, const std::vector<TestDescriptor>& tests,
                             std::unique_ptr<ReportOutput> out, bool color, bool multithreaded,
                             const ExecutionTuning& tuning = {});

// The report for settings.format. For listings JUnit falls back to the pretty report.
std::unique_ptr<Reporter> make_reporter(const RunSettings& settings, std::size_t name_width,
                                        std::unique_ptr<ReportOutput> out, bool color_enabled,
                                        bool multithreaded, bool for_listing);

// The width benchmark names are padded to: the longest benchmark name among `tests`.
std::size_t benchmark_name_width(const std::vector<TestDescriptor>& tests);

// Hands each run event to the report and the log file and keeps the tally.
class RunDriver {
  public:
    RunDriver(Reporter& reporter, RunTally& tally) : reporter_(reporter), tally_(tally) {}

    IoResult<void> handle(const RunEvent& event);

  private:
    IoResult<void> finished(const FinishedTest& test);
    void count(const FinishedTest& test);

    Reporter& reporter_;
    RunTally& tally_;
};

// The log file's line for a finished test: "{verdict} {name}[ <{time}>]\n".
std::string log_line(const FinishedTest& test);

}  // namespace runner
