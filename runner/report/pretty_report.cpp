// The default report: one line per test, then the results sections and the summary.

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>

#include "runner/report/reporters.hpp"
#include "runner/report/text_forms.hpp"
#include "runner/report/text_report_parts.hpp"

namespace runner {
namespace {

// Writes a test's line in one of two ways. Single-threaded, test_started prints the head and
// test_finished completes it; multithreaded, test_finished writes both, since other tests may
// report in between. The options must stay the same for the whole run, or heads would be missing
// or doubled.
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
    // The outcome's word in its colour, and plain text that follows it on the line.
    struct OutcomeMark {
        std::string word;
        unsigned color;
        // Stays uncoloured even when the word is coloured, as with a benchmark's figures.
        std::string after;
    };
    OutcomeMark outcome_mark(const FinishedTest& test) const;
    static std::string time_suffix(std::chrono::nanoseconds exec_time);
    // The time suffix in the colour of the thresholds it reaches.
    IoResult<void> write_colored_time_suffix(const FinishedTest& test);

    std::unique_ptr<ReportOutput> out_;
    TextReportOptions options_;
};

// Zero takes the plural: "0 tests", "1 test", "2 tests".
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
    // The blank line sets the counts apart from the entries; with nothing listed there is nothing
    // to separate, and the counts come first.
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
    // Stays empty in a single-threaded run, where test_started has already printed the head.
    std::string line;
    if (options_.multithreaded) {
        // Room for the head, the mark and a time suffix, so the line is built in one block.
        line.reserve(test.descriptor.name.size() + options_.name_width + 64);
        append_line_head(line, test.descriptor,
                         runs_as_benchmark(test.descriptor, options_.run_benchmarks),
                         options_.name_width);
    }
    const OutcomeMark mark = outcome_mark(test);
    if (!options_.color_enabled) {
        // Without colour the rest of the line is plain text: one write, one flush.
        line += mark.word;
        line += mark.after;
        if (options_.time_options && test.exec_time)
            line += time_suffix(*test.exec_time);
        line += '\n';
        return write_flushed(*out_, line);
    }
    // A coloured line needs several writes, because only the word and perhaps the time carry
    // colour. The head goes first, if this call built one, then the word, the plain text, the time
    // and the line feed; each part is flushed or coloured by its own helper, so the order of the
    // calls is the order on screen.
    if (!line.empty())
        PLATFORM_TRY(write_flushed(*out_, line));
    PLATFORM_TRY(write_colored(*out_, mark.word, mark.color, true));
    if (!mark.after.empty())
        PLATFORM_TRY(write_flushed(*out_, mark.after));
    PLATFORM_TRY(write_colored_time_suffix(test));
    return write_flushed(*out_, "\n");
}

// The visitor has an overload for each outcome and no catch-all, so a new outcome type fails to
// compile until it gets a word here. It holds the descriptor by reference for the ignore message,
// which is enough because it lives only during the visit.
PrettyReporter::OutcomeMark PrettyReporter::outcome_mark(const FinishedTest& test) const {
    struct Visitor {
        const TestDescriptor& descriptor;

        OutcomeMark operator()(const OutcomeOk&) const { return {"ok", COLOR_GREEN, {}}; }
        OutcomeMark operator()(const OutcomeFailed&) const { return {"FAILED", COLOR_RED, {}}; }
        OutcomeMark operator()(const OutcomeFailedWithMessage&) const {
            return {"FAILED", COLOR_RED, {}};
        }
        OutcomeMark operator()(const OutcomeIgnored&) const {
            // The message becomes part of the word and so shares its colour: "ignored, needs
            // network" is yellow throughout.
            if (descriptor.ignore_message)
                return {fmt::format("ignored, {}", *descriptor.ignore_message), COLOR_YELLOW, {}};
            return {"ignored", COLOR_YELLOW, {}};
        }
        OutcomeMark operator()(const OutcomeBenchmarked& bench) const {
            return {"bench", COLOR_CYAN, fmt::format(": {}\n", bench_summary_form(bench.summary))};
        }
        OutcomeMark operator()(const OutcomeTimeLimitExceeded&) const {
            return {"FAILED (time limit exceeded)", COLOR_RED, {}};
        }
    };
    return std::visit(Visitor{test.descriptor}, test.outcome);
}

// The leading space parts the time from the text before it, so callers add none.
std::string PrettyReporter::time_suffix(std::chrono::nanoseconds exec_time) {
    return fmt::format(" <{}>", test_time_form(exec_time));
}

IoResult<void> PrettyReporter::write_colored_time_suffix(const FinishedTest& test) {
    // Nothing is written unless times were asked for and this test has one, the same condition the
    // uncoloured path in test_finished checks.
    if (!options_.time_options || !test.exec_time)
        return {};
    const std::string suffix = time_suffix(*test.exec_time);
    // The limits depend on the test's kind, so equal times can get different colours.
    const TimeThreshold threshold =
        time_threshold_for(test.descriptor.kind, *options_.time_options);
    // The critical limit is checked first, because a time that reaches it normally reaches the
    // warning limit as well and would otherwise turn yellow. Both limits are inclusive: with 50 ms
    // and 100 ms, 49 ms is plain, 50 ms yellow and 100 ms red.
    if (*test.exec_time >= threshold.critical)
        return write_colored(*out_, suffix, COLOR_RED, true);
    if (*test.exec_time >= threshold.warn)
        return write_colored(*out_, suffix, COLOR_YELLOW, true);
    return write_flushed(*out_, suffix);
}

IoResult<bool> PrettyReporter::end_run(const RunTally& tally) {
    // Successes come before failures, which leaves the failures and the result line at the end of
    // the output, where they are seen first. The frame pointer is only lent to the section writer:
    // options_ keeps the object alive, and it is null when no frame was set.
    if (tally.show_output)
        PLATFORM_TRY(
            write_results_section(*out_, "successes", tally.successes, options_.block_frame.get()));
    // The two lists are checked separately, since a run may have failed only by ordinary failures
    // or only by time limits, and an empty list should print no heading.
    if (tally.failed > 0) {
        if (!tally.failures.empty()) {
            PLATFORM_TRY(write_results_section(*out_, "failures", tally.failures,
                                               options_.block_frame.get(), true));
        }
        if (!tally.time_failures.empty()) {
            PLATFORM_TRY(write_results_section(*out_, "failures (time limit exceeded)",
                                               tally.time_failures, options_.block_frame.get(),
                                               true));
        }
    }
    // Written whether or not tests failed. An error in an earlier section returns before this
    // line, so the caller then gets the error and no verdict.
    PLATFORM_TRY(write_result_line(*out_, tally, options_.color_enabled));
    return tally.failed == 0;
}

}  // namespace

// The reporter takes over the output and keeps its own copy of the options, so the caller's object
// need not outlive this call; the block frame stays shared between both copies.
std::unique_ptr<Reporter> make_pretty_reporter(std::unique_ptr<ReportOutput> out,
                                               const TextReportOptions& options) {
    return std::make_unique<PrettyReporter>(std::move(out), options);
}

}  // namespace runner
