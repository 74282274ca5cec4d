// The compact report: one mark per test, 87 marks to a line with a progress count.

#include <fmt/format.h>

#include <memory>

#include "runner/report/reporters.hpp"
#include "runner/report/text_forms.hpp"
#include "runner/report/text_report_parts.hpp"

namespace runner {
namespace {

// Ok and ignored tests add a mark to the open row, while failures and benchmark results end with a
// line break of their own. A row is closed by a progress count, either because it is full or
// because a failure needs a fresh line.
class TerseReporter final : public Reporter {
  public:
    TerseReporter(std::unique_ptr<ReportOutput> out, const TextReportOptions& options);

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

    std::unique_ptr<ReportOutput> out_;
    TextReportOptions options_;
    // Tests shown so far as a mark or a failure line. Benchmark results do not add to it.
    std::size_t test_count_ = 0;
    // Marks in the open row. Zero means that no mark has been written since the last progress
    // count, so write_failure_line has no row to close.
    std::size_t progress_column_ = 0;
    std::size_t total_test_count_ = 0;
};

TerseReporter::TerseReporter(std::unique_ptr<ReportOutput> out, const TextReportOptions& options)
    : out_(std::move(out)), options_(options) {}

IoResult<void> TerseReporter::begin_listing() {
    return {};
}

IoResult<void> TerseReporter::list_entry(const TestDescriptor& test, std::string_view entry_word) {
    return write_flushed(*out_, listing_line(test, entry_word));
}

IoResult<void> TerseReporter::end_listing(const ListingCounts&) {
    return {};
}

IoResult<void> TerseReporter::begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) {
    // The progress counts print this as their total, so begin_run has to come before the first
    // test_finished; until then it is 0.
    total_test_count_ = test_count;
    return write_flushed(*out_, run_header(test_count, seed));
}

IoResult<void> TerseReporter::test_started(const TestDescriptor& test) {
    // With one thread the benchmark's name is shown before it runs, and test_finished completes
    // the line. With several threads other results could land in between, so the name waits until
    // the result is there.
    if (options_.multithreaded || !runs_as_benchmark(test, options_.run_benchmarks))
        return {};
    return write_flushed(*out_, line_head(test, true, options_.name_width));
}

IoResult<void> TerseReporter::test_running_long(const TestDescriptor& test) {
    return write_flushed(*out_, running_long_line(test));
}

IoResult<void> TerseReporter::test_finished(const FinishedTest& test, const RunTally&) {
    if (std::holds_alternative<OutcomeOk>(test.outcome))
        return write_mark(".", COLOR_GREEN);
    if (std::holds_alternative<OutcomeIgnored>(test.outcome))
        return write_mark("i", COLOR_YELLOW);
    if (const auto* bench = std::get_if<OutcomeBenchmarked>(&test.outcome)) {
        // In a single-threaded run test_started has already written this head; writing it here as
        // well would show the name twice.
        if (options_.multithreaded) {
            PLATFORM_TRY(write_flushed(
                *out_, line_head(test.descriptor,
                                 runs_as_benchmark(test.descriptor, options_.run_benchmarks),
                                 options_.name_width)));
        }
        PLATFORM_TRY(write_colored(*out_, "bench", COLOR_CYAN, options_.color_enabled));
        return write_flushed(*out_, fmt::format(": {}\n", bench_summary_form(bench->summary)));
    }
    // The outcomes left here are both kinds of failure and the exceeded time limit. They look
    // alike in this report: the message is not shown on the line.
    return write_failure_line(test.descriptor);
}

IoResult<void> TerseReporter::write_mark(std::string_view mark, unsigned color) {
    // write_colored flushes by itself, so the mark is visible at once although no line break
    // follows it.
    PLATFORM_TRY(write_colored(*out_, mark, color, options_.color_enabled));
    ++test_count_;
    ++progress_column_;
    // The column was raised just above, so the 87th mark gives 87 % 88 == 87 and closes the row.
    // In a run of 200 tests that have all been marks so far, this writes " 87/200". The column
    // then restarts at 0 and so never passes 87.
    if (progress_column_ % (MARKS_PER_LINE + 1) == MARKS_PER_LINE)
        return write_progress_line();
    return {};
}

IoResult<void> TerseReporter::write_failure_line(const TestDescriptor& test) {
    // The row is closed before the failure is counted, so its number covers only what is already
    // on screen: after 5 marks in a run of 20 this writes " 5/20", and the failure becomes the
    // sixth test.
    if (progress_column_ != 0)
        PLATFORM_TRY(write_progress_line());
    ++test_count_;
    PLATFORM_TRY(write_flushed(*out_, fmt::format("{} --- ", test.name)));
    PLATFORM_TRY(write_colored(*out_, "FAILED", COLOR_RED, options_.color_enabled));
    return write_flushed(*out_, "\n");
}

IoResult<void> TerseReporter::write_progress_line() {
    progress_column_ = 0;
    return write_flushed(*out_, fmt::format(" {}/{}\n", test_count_, total_test_count_));
}

IoResult<bool> TerseReporter::end_run(const RunTally& tally) {
    // RunDriver::count collects successes only under this same flag, so without it there would be
    // nothing to list.
    if (tally.show_output)
        PLATFORM_TRY(
            write_results_section(*out_, "successes", tally.successes, options_.block_frame.get()));
    // Time-limit failures are counted but, unlike the pretty report, get no section here.
    if (tally.failed > 0)
        PLATFORM_TRY(write_results_section(*out_, "failures", tally.failures,
                                           options_.block_frame.get(), true));
    PLATFORM_TRY(write_result_line(*out_, tally, options_.color_enabled));
    // In a run of a single ignored test the mark "i" says nothing about the reason, so the message
    // is written out. In larger runs ignore messages are left out.
    if (total_test_count_ == 1 && tally.ignores.size() == 1) {
        const TestDescriptor& ignored = tally.ignores.front().descriptor;
        if (ignored.ignore_message) {
            PLATFORM_TRY(write_flushed(*out_, fmt::format("test: {}, ignore_message: {}\n\n",
                                                          ignored.name, *ignored.ignore_message)));
        }
    }
    return tally.failed == 0;
}

}  // namespace

std::unique_ptr<Reporter> make_terse_reporter(std::unique_ptr<ReportOutput> out,
                                              const TextReportOptions& options) {
    return std::make_unique<TerseReporter>(std::move(out), options);
}

}  // namespace runner
