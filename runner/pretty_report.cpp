// The default report: one line per test, then the results sections and the summary.

#include <fmt/format.h>

#include <memory>

#include "runner/reporters.hpp"
#include "runner/text_forms.hpp"
#include "runner/text_report_parts.hpp"

namespace runner {
namespace {

// Keeps no results between calls: what it prints comes from the arguments and the options fixed at
// construction, and the first failed write is returned to the caller. Single-threaded, a test's
// line is split between test_started and test_finished, so the two calls must come in that order
// for one test before the next test starts.
class PrettyReporter final : public Reporter {
  public:
    PrettyReporter(std::unique_ptr<ReportOutput> out, const TextReportOptions& options);

    IoResult<void> begin_listing() override;
    IoResult<void> list_entry(const TestDescriptor& test, std::string_view entry_word) override;
    IoResult<void> end_listing(const ListingCounts& counts) override;

    IoResult<void> begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) override;
    IoResult<void> test_started(const TestDescriptor& test) override;
    IoResult<void> test_running_long(const TestDescriptor& test) override;
    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override;
    IoResult<bool> end_run(const RunTally& tally) override;

  private:
    IoResult<void> write_outcome(const FinishedTest& test);
    IoResult<void> write_time_suffix(const FinishedTest& test);

    std::unique_ptr<ReportOutput> out_;
    // Its multithreaded flag decides whether test_started or test_finished writes the head of a
    // line, so it has to stay the same for the whole run.
    TextReportOptions options_;
};

// Only exactly one takes the singular: 0 gives "0 tests", 1 gives "1 test".
std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
    if (count == 1)
        return fmt::format("1 {}", singular);
    return fmt::format("{} {}", count, plural);
}

PrettyReporter::PrettyReporter(std::unique_ptr<ReportOutput> out, const TextReportOptions& options)
    : out_(std::move(out)), options_(options) {}

IoResult<void> PrettyReporter::begin_listing() {
    return {};
}

IoResult<void> PrettyReporter::list_entry(const TestDescriptor& test, std::string_view entry_word) {
    return write_flushed(*out_, listing_line(test, entry_word));
}

IoResult<void> PrettyReporter::end_listing(const ListingCounts& counts) {
    // The empty line sets the totals apart from the entries above; a listing with no entries
    // prints the totals alone.
    if (counts.tests != 0 || counts.benchmarks != 0)
        PLATFORM_TRY(write_flushed(*out_, "\n"));
    return write_flushed(*out_, fmt::format("{}, {}\n", counted(counts.tests, "test", "tests"),
                                            counted(counts.benchmarks, "benchmark", "benchmarks")));
}

IoResult<void> PrettyReporter::begin_run(std::size_t test_count,
                                         std::optional<std::uint64_t> seed) {
    return write_flushed(*out_, run_header(test_count, seed));
}

IoResult<void> PrettyReporter::test_started(const TestDescriptor& test) {
    // Single-threaded, the head goes out now and the outcome completes the line later, so
    // the test's own uncaptured output lands between the two.
    if (options_.multithreaded)
        return {};
    return write_flushed(*out_, line_head(test, runs_as_benchmark(test, options_.run_benchmarks),
                                          options_.name_width));
}

IoResult<void> PrettyReporter::test_running_long(const TestDescriptor& test) {
    return write_flushed(*out_, running_long_line(test));
}

IoResult<void> PrettyReporter::test_finished(const FinishedTest& test, const RunTally&) {
    // With several threads other tests may finish between this one's start and end, so
    // test_started wrote nothing and the head goes out here, right before its outcome.
    if (options_.multithreaded) {
        PLATFORM_TRY(write_flushed(
            *out_,
            line_head(test.descriptor, runs_as_benchmark(test.descriptor, options_.run_benchmarks),
                      options_.name_width)));
    }
    // The line break comes last because the time belongs on the same line as the outcome.
    PLATFORM_TRY(write_outcome(test));
    PLATFORM_TRY(write_time_suffix(test));
    return write_flushed(*out_, "\n");
}

// Picks the word and colour by the outcome's type. std::visit needs a call operator that accepts
// each alternative, so a new outcome without one here normally stops the build. The local struct
// cannot reach the reporter's members, hence the references it carries; they only have to last for
// the visit.
IoResult<void> PrettyReporter::write_outcome(const FinishedTest& test) {
    ReportOutput& out = *out_;
    const bool color = options_.color_enabled;
    struct Visitor {
        ReportOutput& out;
        bool color;
        const TestDescriptor& descriptor;

        IoResult<void> operator()(const OutcomeOk&) const {
            return write_colored(out, "ok", COLOR_GREEN, color);
        }
        IoResult<void> operator()(const OutcomeFailed&) const {
            return write_colored(out, "FAILED", COLOR_RED, color);
        }
        // The message is left out of the line, which reads the same as for a plain failure.
        IoResult<void> operator()(const OutcomeFailedWithMessage&) const {
            return write_colored(out, "FAILED", COLOR_RED, color);
        }
        IoResult<void> operator()(const OutcomeIgnored&) const {
            // With a message such as "slow" the line ends in "ignored, slow"; without one it is
            // the bare word.
            if (descriptor.ignore_message) {
                return write_colored(out, fmt::format("ignored, {}", *descriptor.ignore_message),
                                     COLOR_YELLOW, color);
            }
            return write_colored(out, "ignored", COLOR_YELLOW, color);
        }
        IoResult<void> operator()(const OutcomeBenchmarked& bench) const {
            PLATFORM_TRY(write_colored(out, "bench", COLOR_CYAN, color));
            return write_flushed(out, fmt::format(": {}\n", bench_summary_form(bench.summary)));
        }
        IoResult<void> operator()(const OutcomeTimeLimitExceeded&) const {
            return write_colored(out, "FAILED (time limit exceeded)", COLOR_RED, color);
        }
    };
    return std::visit(Visitor{out, color, test.descriptor}, test.outcome);
}

// Writes nothing unless time options are set and the test has a measured time.
IoResult<void> PrettyReporter::write_time_suffix(const FinishedTest& test) {
    if (!options_.time_options || !test.exec_time)
        return {};
    const std::string suffix = fmt::format(" <{}>", test_time_form(*test.exec_time));
    // Thresholds only choose a colour here, so without colour they are not looked up. Past this
    // point colour is known to be on, which is why the calls below pass true.
    if (!options_.color_enabled)
        return write_flushed(*out_, suffix);
    const TimeThreshold threshold =
        time_threshold_for(test.descriptor.kind, *options_.time_options);
    // Critical is compared first because a time that reaches it normally reaches the warning limit
    // too and would otherwise turn yellow. Both limits are inclusive: with the default unit limits
    // of 50 ms and 100 ms, 100 ms is red, 50 ms is yellow and 49 ms stays plain.
    if (*test.exec_time >= threshold.critical)
        return write_colored(*out_, suffix, COLOR_RED, true);
    if (*test.exec_time >= threshold.warn)
        return write_colored(*out_, suffix, COLOR_YELLOW, true);
    return write_flushed(*out_, suffix);
}

// The value returned tells whether the run passed, while a write error comes back as the error of
// the result, so the two cannot be confused.
IoResult<bool> PrettyReporter::end_run(const RunTally& tally) {
    if (tally.show_output)
        PLATFORM_TRY(write_results_section(*out_, "successes", tally.successes));
    if (tally.failed > 0) {
        // Each section appears only when it has entries, so a run that failed on time limits alone
        // shows no empty "failures" heading.
        if (!tally.failures.empty()) {
            PLATFORM_TRY(write_results_section(*out_, "failures", tally.failures));
        }
        if (!tally.time_failures.empty()) {
            PLATFORM_TRY(write_results_section(*out_, "failures (time limit exceeded)",
                                               tally.time_failures));
        }
    }
    // The summary follows the sections and is written for passing and failing runs alike.
    PLATFORM_TRY(write_result_line(*out_, tally, options_.color_enabled));
    return tally.failed == 0;
}

}  // namespace

// The class is local to its source file, so callers hold it only as a Reporter; the reporter owns
// the output from here on.
std::unique_ptr<Reporter> make_pretty_reporter(std::unique_ptr<ReportOutput> out,
                                               const TextReportOptions& options) {
    return std::make_unique<PrettyReporter>(std::move(out), options);
}

}  // namespace runner
