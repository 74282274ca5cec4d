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

// How a text report looks beyond what the settings say.
struct ReportLook {
    bool color_enabled = false;
    // Several tests run at once: the pretty report names each test again as it finishes.
    bool multithreaded = false;
    // Benchmark names are padded to this width.
    std::size_t name_width = 0;
    // Lines around each block of captured output (a CI log's folds and guards); none when null.
    std::shared_ptr<OutputBlockFrame> block_frame{};
};

// What a report is made for. A listing has no JUnit form: it falls back to the pretty report.
enum class ReportUse { Run, Listing };

// The report for settings.format.
std::unique_ptr<Reporter> make_reporter(const RunSettings& settings, ReportUse use,
                                        std::unique_ptr<ReportOutput> out,
                                        const ReportLook& look = {});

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
