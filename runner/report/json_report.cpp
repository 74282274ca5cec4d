// The JSON-lines report: one object per run event or listing step, each on its own line.

#include <cmath>
#include <string>
#include <type_traits>

#include "runner/report/decimal_form.hpp"
#include "runner/report/json_escape.hpp"
#include "runner/report/reporters.hpp"
#include "text/utf8.hpp"

namespace runner {
namespace {

// Keeps nothing between events except the output. Each callback builds its whole line with
// JsonLine before write_line sees it, and the closing totals come from the tally passed in, not
// from counting here.
class JsonReporter final : public Reporter {
  public:
    explicit JsonReporter(std::unique_ptr<ReportOutput> out) : out_(std::move(out)) {}

    IoResult<void> begin_listing() override;
    IoResult<void> list_entry(const TestDescriptor& test, std::string_view entry_word) override;
    IoResult<void> end_listing(const ListingCounts& counts) override;

    IoResult<void> begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) override;
    IoResult<void> test_started(const TestDescriptor& test) override;
    IoResult<void> test_running_long(const TestDescriptor& test) override;
    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override;
    IoResult<bool> end_run(const RunTally& tally) override;

  private:
    // One write per line, so a reader never sees half a line.
    IoResult<void> write_line(const std::string& line);

    std::unique_ptr<ReportOutput> out_;
};

// Builds "{ "k": v, ... }\n" with the report's fixed spacing.
class JsonLine {
  public:
    // Only the value is decoded; the key is escaped as given, so keys have to be valid UTF-8
    // already.
    JsonLine& text(std::string_view key, std::string_view value) {
        // Anything that is not valid UTF-8 would make the line unreadable as JSON.
        append_json_string(start_member(key), text::decode_utf8_lossy(value));
        return *this;
    }
    // Written as integer digits, never by way of a double, so a 64-bit shuffle seed above 2^53
    // keeps its last digits.
    JsonLine& count(std::string_view key, std::uint64_t value) {
        start_member(key) += std::to_string(value);
        return *this;
    }
    JsonLine& flag(std::string_view key, bool value) {
        start_member(key) += value ? "true" : "false";
        return *this;
    }
    JsonLine& real(std::string_view key, double value) {
        // JSON has no literal for NaN or infinity.
        start_member(key) += std::isfinite(value) ? shortest_decimal(value) : "null";
        return *this;
    }
    // Goes through real as a number of seconds: 1500 ms is written as 1.5 and 2 s as 2.
    JsonLine& seconds(std::string_view key, std::chrono::nanoseconds value) {
        return real(key, duration_seconds(value));
    }
    // Callable only on an rvalue because it moves the text out, so a named line needs std::move
    // and is spent afterwards. At least one member must have been added: the opening brace comes
    // from the first member, not from here.
    std::string finish() && {
        line_ += " }\n";
        return std::move(line_);
    }

  private:
    // Returns the line itself, so that callers append the value straight after the colon. The
    // first call opens the object, later ones put a comma before the key: { "type": "suite",
    // "event": "ok".
    std::string& start_member(std::string_view key) {
        line_ += first_ ? "{ " : ", ";
        first_ = false;
        append_json_string(line_, key);
        line_ += ": ";
        return line_;
    }

    std::string line_;
    bool first_ = true;
};

// The line comes back unfinished, so callers can add members or finish it at once.
JsonLine suite_line(std::string_view event) {
    JsonLine line;
    line.text("type", "suite").text("event", event);
    return line;
}

JsonLine test_line(std::string_view event, const TestDescriptor& test) {
    JsonLine line;
    line.text("type", "test").text("event", event).text("name", test.name);
    return line;
}

// A benchmark line has no "event" member; its type alone tells readers that it is a result. The
// deviation is the whole spread of the samples: a minimum of 90 and a maximum of 110 give 20.
std::string benchmark_line(const FinishedTest& test, const BenchSummary& summary) {
    JsonLine line;
    line.text("type", "bench")
        .text("name", test.descriptor.name)
        .real("median", summary.median)
        .real("deviation", summary.max - summary.min);
    // A throughput of zero leaves the member out instead of reporting 0.
    if (summary.mb_per_second != 0)
        line.count("mib_per_second", summary.mb_per_second);
    return std::move(line).finish();
}

// Whatever is neither ok nor ignored counts as failed, the exceeded time limit included. A
// benchmarked outcome would end up there too, so test_finished must send those to benchmark_line
// first.
std::string_view finished_event(const TestOutcome& outcome) {
    if (std::holds_alternative<OutcomeOk>(outcome))
        return "ok";
    if (std::holds_alternative<OutcomeIgnored>(outcome))
        return "ignored";
    return "failed";
}

// The lambda is compiled once for each outcome type, and if constexpr drops the branches that
// don't fit; with a plain if, outcome.message would not compile for types without that field. The
// text for an ignored test comes from its descriptor, not from the outcome. Outcomes not named
// here add nothing.
void add_outcome_member(JsonLine& line, const FinishedTest& test) {
    std::visit(
        [&](const auto& outcome) {
            using Outcome = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<Outcome, OutcomeFailedWithMessage>) {
                line.text("message", outcome.message);
            } else if constexpr (std::is_same_v<Outcome, OutcomeIgnored>) {
                if (test.descriptor.ignore_message)
                    line.text("message", *test.descriptor.ignore_message);
            } else if constexpr (std::is_same_v<Outcome, OutcomeTimeLimitExceeded>) {
                line.text("reason", "time limit exceeded");
            }
        },
        test.outcome);
}

std::string test_result_line(const FinishedTest& test, const RunTally& tally) {
    JsonLine line;
    line.text("type", "test")
        .text("name", test.descriptor.name)
        .text("event", finished_event(test.outcome));
    if (test.exec_time)
        line.seconds("exec_time", *test.exec_time);
    // Captured output is left out only for a passing test without show_output. Ignored counts as
    // not passed here, so its output, if there is some, is written as well.
    const bool passed = std::holds_alternative<OutcomeOk>(test.outcome);
    if (!test.captured_output.empty() && (!passed || tally.show_output))
        line.text("stdout", test.captured_output);
    add_outcome_member(line, test);
    return std::move(line).finish();
}

// The flush after each line lets a reader follow the run while it is going on. If the write fails,
// its error is returned and no flush is tried.
IoResult<void> JsonReporter::write_line(const std::string& line) {
    PLATFORM_TRY(out_->write(line));
    return out_->flush();
}

IoResult<void> JsonReporter::begin_listing() {
    return write_line(suite_line("discovery").finish());
}

// Every member is present in each entry: a test without an ignore message gets an empty string,
// not a missing key.
IoResult<void> JsonReporter::list_entry(const TestDescriptor& test, std::string_view entry_word) {
    JsonLine line;
    line.text("type", entry_word)
        .text("event", "discovered")
        .text("name", test.name)
        .flag("ignore", test.ignore)
        .text("ignore_message", test.ignore_message.value_or(""))
        .text("source_path", test.source_path)
        .count("start_line", test.start_line)
        .count("start_col", test.start_col)
        .count("end_line", test.end_line)
        .count("end_col", test.end_col);
    return write_line(std::move(line).finish());
}

// The ignored count stands beside the total and is not added to it: 3 tests, 2 benchmarks and 1
// ignored give a total of 5.
IoResult<void> JsonReporter::end_listing(const ListingCounts& counts) {
    JsonLine line = suite_line("completed");
    line.count("tests", counts.tests)
        .count("benchmarks", counts.benchmarks)
        .count("total", counts.tests + counts.benchmarks)
        .count("ignored", counts.ignored);
    return write_line(std::move(line).finish());
}

IoResult<void> JsonReporter::begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) {
    JsonLine line = suite_line("started");
    line.count("test_count", test_count);
    // Without a seed the member is absent, so readers can tell an unshuffled run from one with
    // seed 0.
    if (seed)
        line.count("shuffle_seed", *seed);
    return write_line(std::move(line).finish());
}

IoResult<void> JsonReporter::test_started(const TestDescriptor& test) {
    return write_line(test_line("started", test).finish());
}

// This "timeout" event is no result. A test that exceeds its time limit is reported by
// test_finished, as "failed" with a reason.
IoResult<void> JsonReporter::test_running_long(const TestDescriptor& test) {
    return write_line(test_line("timeout", test).finish());
}

IoResult<void> JsonReporter::test_finished(const FinishedTest& test, const RunTally& tally) {
    // Benchmarks leave here, before finished_event could call them failed.
    if (const auto* bench = std::get_if<OutcomeBenchmarked>(&test.outcome))
        return write_line(benchmark_line(test, bench->summary));
    return write_line(test_result_line(test, tally));
}

IoResult<bool> JsonReporter::end_run(const RunTally& tally) {
    JsonLine line = suite_line(tally.failed == 0 ? "ok" : "failed");
    line.count("passed", tally.passed)
        .count("failed", tally.failed)
        .count("ignored", tally.ignored)
        .count("measured", tally.measured)
        .count("filtered_out", tally.filtered_out);
    if (tally.exec_time)
        line.seconds("exec_time", *tally.exec_time);
    // The verdict is returned only once the line is out; a failed write gives the caller an error
    // instead of true or false.
    PLATFORM_TRY(write_line(std::move(line).finish()));
    return tally.failed == 0;
}

}  // namespace

std::unique_ptr<Reporter> make_json_reporter(std::unique_ptr<ReportOutput> out) {
    return std::make_unique<JsonReporter>(std::move(out));
}

}  // namespace runner
