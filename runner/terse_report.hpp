#pragma once
// The compact report: one mark per test, 87 marks to a line with a progress count.

#include <memory>

#include "runner/reporters.hpp"

namespace runner {

class TerseReporter final : public Reporter {
  public:
    TerseReporter(std::unique_ptr<ConsoleOut> out, const TextReportOptions& options);

    IoResult<void> begin_listing() override;
    IoResult<void> list_entry(const TestDescriptor& test, std::string_view entry_word) override;
    IoResult<void> end_listing(const ListingCounts& counts) override;

    IoResult<void> begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) override;
    IoResult<void> test_started(const TestDescriptor& test) override;
    IoResult<void> test_running_long(const TestDescriptor& test) override;
    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override;
    IoResult<bool> end_run(const RunTally& tally) override;

    // Marks on one line before the progress count is written.
    static constexpr std::size_t MARKS_PER_LINE = 87;

  private:
    IoResult<void> write_mark(std::string_view mark, unsigned color);
    IoResult<void> write_failure_line(const TestDescriptor& test);
    IoResult<void> write_progress_line();

    std::unique_ptr<ConsoleOut> out_;
    TextReportOptions options_;
    std::size_t test_count_ = 0;
    std::size_t progress_column_ = 0;
    std::size_t total_test_count_ = 0;
};

}  // namespace runner
