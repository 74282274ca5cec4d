#pragma once
// The default report: one line per test, then the results sections and the summary.

#include <chrono>
#include <memory>
#include <string>

#include "runner/reporters.hpp"

namespace runner {

class PrettyReporter final : public Reporter {
  public:
    PrettyReporter(std::unique_ptr<ConsoleOut> out, const TextReportOptions& options);

    IoResult<void> begin_listing() override;
    IoResult<void> list_entry(const TestDescriptor& test, std::string_view entry_word) override;
    IoResult<void> end_listing(const ListingCounts& counts) override;

    IoResult<void> begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) override;
    IoResult<void> test_started(const TestDescriptor& test) override;
    IoResult<void> test_running_long(const TestDescriptor& test) override;
    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override;
    IoResult<bool> end_run(const RunTally& tally) override;

  private:
    // The outcome's word in its colour, and plain text that follows it on the line.
    struct OutcomeMark {
        std::string word;
        unsigned color;
        std::string after;
    };
    OutcomeMark outcome_mark(const FinishedTest& test) const;
    static std::string time_suffix(std::chrono::nanoseconds exec_time);
    // The time suffix in the colour of the thresholds it reaches.
    IoResult<void> write_colored_time_suffix(const FinishedTest& test);

    std::unique_ptr<ConsoleOut> out_;
    TextReportOptions options_;
};

}  // namespace runner
