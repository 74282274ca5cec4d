#pragma once
// The interface every report style implements, the tally it reads, and the factories of
// the four styles (each defined in its style's file).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/events.hpp"
#include "runner/options/settings.hpp"
#include "runner/report/log_file.hpp"
#include "runner/report/output_block_frame.hpp"
#include "runner/terminal/report_output.hpp"

namespace runner {

struct ListingCounts {
    std::size_t tests = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
};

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

struct TextReportOptions {
    bool color_enabled = false;
    bool multithreaded = false;
    std::size_t name_width = 0;  // benchmark names are padded to this width
    std::optional<TimeOptions> time_options;
    // Entries with a benchmark function run as benchmarks (otherwise they run once as tests).
    bool run_benchmarks = false;
    // Lines around each block of captured output in the results sections; none when null.
    std::shared_ptr<OutputBlockFrame> block_frame{};
};

// One line per test.
std::unique_ptr<Reporter> make_pretty_reporter(std::unique_ptr<ReportOutput> out,
                                               const TextReportOptions& options);
// One character per test.
std::unique_ptr<Reporter> make_terse_reporter(std::unique_ptr<ReportOutput> out,
                                              const TextReportOptions& options);
// One JSON object per line.
std::unique_ptr<Reporter> make_json_reporter(std::unique_ptr<ReportOutput> out);
// One JUnit XML document.
std::unique_ptr<Reporter> make_junit_reporter(std::unique_ptr<ReportOutput> out);
// The same document for a test driver's XML_OUTPUT_FILE: each test's measured time in
// seconds with a decimal point, and the whole document written once, when the run ends.
std::unique_ptr<Reporter> make_junit_file_reporter(std::unique_ptr<ReportOutput> out);
// Both reports of one run: `second` sees every run event after `first` (listings go to
// `first` only); the run's verdict is `first`'s.
std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second);

}  // namespace runner
