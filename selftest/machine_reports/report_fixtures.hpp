#pragma once
// Hand-built descriptors and results, and an output that records every write, for driving
// the machine-readable reports directly.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runner/events.hpp"
#include "runner/terminal/report_output.hpp"
#include "selftest/support/descriptors.hpp"

namespace machine_reports {

// What a report wrote, piece by piece, and how often it flushed.
struct Recording {
    std::vector<std::string> writes;
    int flushes = 0;
    // Number of flushes seen right after each write.
    std::vector<int> flushes_after_write;

    std::string text() const;
};

// A plain output that appends to a Recording owned by the test.
class RecordingOut final : public runner::ReportOutput {
  public:
    explicit RecordingOut(Recording& recording) : recording_(recording) {}
    runner::IoResult<void> write(std::string_view bytes) override;
    runner::IoResult<void> flush() override;

  private:
    Recording& recording_;
};

// An output whose writes all fail with a broken pipe.
class BrokenOut final : public runner::ReportOutput {
  public:
    runner::IoResult<void> write(std::string_view bytes) override;
    runner::IoResult<void> flush() override { return {}; }
};

// A test placed where the machine-report goldens expect it: one fixed span whatever the
// name, because the reports copy spans rather than compute them.
runner::TestDescriptor descriptor(std::string_view name,
                                  runner::TestKind kind = runner::TestKind::Integration);

using selftest::finished;

// Builds a RunTally from the outcomes of `results`, as the run driver would.
runner::RunTally tally_of(const std::vector<runner::FinishedTest>& results, bool show_output,
                          std::size_t filtered_out = 0,
                          std::optional<std::chrono::nanoseconds> exec_time = {});

// Splits a report into its lines, each without the final line feed.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace machine_reports
