#pragma once
// Driving the text reports directly with hand-built events, the way the run driver
// does, and collecting what they write.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/events.hpp"
#include "runner/options/settings.hpp"
#include "runner/report/reporters.hpp"
#include "runner/terminal/report_output.hpp"
#include "selftest/support/descriptors.hpp"

namespace console_test {

using namespace std::chrono_literals;
using selftest::bench_entry;
using selftest::finished;
using selftest::ignored;
using selftest::test_entry;

// Appends to a string the test owns and remembers how many bytes were written since the
// last flush, so a test can tell whether a report flushed each piece.
class StringSink final : public runner::ByteSink {
  public:
    explicit StringSink(std::string& text) : text_(text) {}
    runner::IoResult<void> write(std::string_view bytes) override;
    runner::IoResult<void> flush() override;
    std::size_t unflushed() const { return unflushed_; }

  private:
    std::string& text_;
    std::size_t unflushed_ = 0;
};

// Fails every write after the first `good_writes` with a broken pipe.
class FailingSink final : public runner::ByteSink {
  public:
    explicit FailingSink(int good_writes) : good_writes_(good_writes) {}
    runner::IoResult<void> write(std::string_view bytes) override;
    runner::IoResult<void> flush() override { return {}; }

  private:
    int good_writes_;
};

void dummy_bench(runner::Bencher&);

runner::RunEvent plan(std::size_t count, std::optional<std::uint64_t> seed = std::nullopt);
runner::RunEvent filtered_out(std::size_t count);
runner::RunEvent started(const runner::TestDescriptor& test);
runner::RunEvent running_long(const runner::TestDescriptor& test);
runner::RunEvent done(runner::FinishedTest test);

// Start and finish of each test in turn, as a run on one thread sends them.
std::vector<runner::RunEvent> one_after_another(const std::vector<runner::FinishedTest>& tests);

struct ReportSetup {
    runner::ReportFormat format = runner::ReportFormat::Pretty;
    runner::TextReportOptions options;
    // Writes through the built-in mintty description, so colours show as escape sequences.
    bool colour_terminal = false;
    bool show_output = false;
    std::optional<std::chrono::nanoseconds> run_time = 2310ms;
};

struct ReportRun {
    std::string text;
    bool success = false;
    // False when some report operation left written bytes unflushed.
    bool flushed_every_piece = true;
};

// Feeds `events` through a RunDriver into the report, then ends the run. Records a test
// failure when any operation returns an error.
ReportRun run_report(const ReportSetup& setup, const std::vector<runner::RunEvent>& events);

}  // namespace console_test
