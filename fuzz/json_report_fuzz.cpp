// The JSON-lines report, given any test names, messages, captured output, times and counts.
//
// Input (FuzzedDataProvider): a sequence of listing and run events with their values.
//
// Every write is one line of the report's fixed shape that parses as one JSON object whose
// members, in order, are the ones the event calls for, each text reading back as the value
// decoded lossily and each number as the value; a number is written in plain decimal, never
// in exponent form, and reads back as the same double.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/support/fuzzed_results.hpp"
#include "fuzz/support/property.hpp"
#include "fuzz/support/utf8_reference.hpp"
#include "runner/report/decimal_form.hpp"
#include "runner/report/reporters.hpp"
#include "selftest/support/write_log.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Upper bound on the events played from one input. The loop at the end also stops as soon as the
// input's bytes run out, so short inputs play fewer.
constexpr int MAX_EVENTS = 16;

Json text(std::string_view value) {
    return fuzz::reference_lossy_utf8(value);
}

// JSON has no NaN or infinity, so such a value is expected as null. Json(value) would keep the NaN
// or infinity in memory and never equal the null that parsing gives.
Json real(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json seconds(std::chrono::nanoseconds value) {
    return real(runner::duration_seconds(value));
}

// Json keeps its members in insertion order and compares them in that order, so callers must
// append further members in the order in which the report writes them.
Json suite_line(std::string_view event) {
    return Json{{"type", "suite"}, {"event", event}};
}

Json test_line(std::string_view event, const runner::TestDescriptor& test) {
    return Json{{"type", "test"}, {"event", event}, {"name", text(test.name)}};
}

// Here ignore_message is present even for a test without one, as an empty string; finished_line
// leaves its message member out instead.
Json listed_line(const runner::TestDescriptor& test, std::string_view word) {
    return Json{{"type", word},
                {"event", "discovered"},
                {"name", text(test.name)},
                {"ignore", test.ignore},
                {"ignore_message", text(test.ignore_message.value_or(""))},
                {"source_path", text(test.source_path)},
                {"start_line", test.start_line},
                {"start_col", test.start_col},
                {"end_line", test.end_line},
                {"end_col", test.end_col}};
}

// Builds the expected line for a result. A benchmark has its own shape and returns early, without
// an event, time or output. For the others the optional members come in a fixed order: exec_time,
// stdout, message, reason. Note that name stands before event here, the reverse of test_line.
Json finished_line(const runner::FinishedTest& test, const runner::RunTally& tally) {
    if (const auto* bench = std::get_if<runner::OutcomeBenchmarked>(&test.outcome)) {
        Json line{{"type", "bench"},
                  {"name", text(test.descriptor.name)},
                  {"median", real(bench->summary.median)},
                  {"deviation", real(bench->summary.max - bench->summary.min)}};
        // A throughput of zero means the member is absent, not written as 0.
        if (bench->summary.mb_per_second != 0)
            line["mib_per_second"] = bench->summary.mb_per_second;
        return line;
    }
    // Whatever is neither passed nor ignored gets the event "failed", an exceeded time limit
    // included.
    const bool passed = std::holds_alternative<runner::OutcomeOk>(test.outcome);
    const bool ignored = std::holds_alternative<runner::OutcomeIgnored>(test.outcome);
    Json line{{"type", "test"},
              {"name", text(test.descriptor.name)},
              {"event", passed    ? "ok"
                        : ignored ? "ignored"
                                  : "failed"}};
    if (test.exec_time)
        line["exec_time"] = seconds(*test.exec_time);
    // Captured output is held back only for a pass without show_output; failed and ignored tests
    // show it regardless of that flag. Empty output never makes a member.
    if (!test.captured_output.empty() && (!passed || tally.show_output))
        line["stdout"] = text(test.captured_output);
    if (const auto* failed = std::get_if<runner::OutcomeFailedWithMessage>(&test.outcome))
        line["message"] = text(failed->message);
    // Shares the "message" key with the failure text above. The outcome is a variant holding one
    // alternative, so the two cannot both apply.
    if (ignored && test.descriptor.ignore_message)
        line["message"] = text(*test.descriptor.ignore_message);
    if (std::holds_alternative<runner::OutcomeTimeLimitExceeded>(test.outcome))
        line["reason"] = "time limit exceeded";
    return line;
}

Json end_line(const runner::RunTally& tally) {
    Json line = suite_line(tally.failed == 0 ? "ok" : "failed");
    line["passed"] = tally.passed;
    line["failed"] = tally.failed;
    line["ignored"] = tally.ignored;
    line["measured"] = tally.measured;
    line["filtered_out"] = tally.filtered_out;
    if (tally.exec_time)
        line["exec_time"] = seconds(*tally.exec_time);
    return line;
}

// Checks the one write an event made against the line it calls for.
class LineChecker {
  public:
    explicit LineChecker(const std::vector<std::string>& writes) : writes_(writes) {}

    void expect_line(const Json& expected) {
        // Exactly one new write per event: after two checked events the log must hold three. An
        // event that writes nothing, or splits its line over two writes, fails here, before the
        // log is indexed.
        fuzz::expect(writes_.size() == checked_ + 1, "each event is written as one line");
        const std::string& line = writes_[checked_++];
        // The first line feed must also be the last byte, so a line feed inside a name or an
        // output has to arrive escaped.
        fuzz::expect(line.starts_with("{ \"") && line.ends_with(" }\n") &&
                         line.find('\n') == line.size() - 1,
                     "a line is one object in the fixed spacing, ended by one line feed");
        // With exceptions turned off, malformed text gives a discarded value instead of a throw,
        // and the next check reports it as a failed property.
        const Json parsed = Json::parse(line, nullptr, false);
        fuzz::expect(!parsed.is_discarded(), "a line parses as JSON");
        // Numbers compare by value across JSON's integer and floating types, so a double of 3.0
        // written as 3 still matches. Member order counts too.
        fuzz::expect(parsed == expected, "a line reads back as its event's members, in order");
    }

  private:
    // A reference to the log the report writes into, so that new writes are seen; the vector must
    // outlive this checker.
    const std::vector<std::string>& writes_;
    // Number of writes already compared, and so the index of the next one.
    std::size_t checked_ = 0;
};

// The number form the report writes: plain decimal that reads back as the same double.
void check_decimal_form(double value) {
    // Called for NaN and infinities as well, though their form is not examined; the read-back
    // check could never hold for NaN, which equals nothing.
    const std::string form = runner::shortest_decimal(value);
    if (!std::isfinite(value))
        return;
    fuzz::expect(form.find_first_not_of("-.0123456789") == std::string::npos,
                 "a number is plain decimal, never in exponent form");
    fuzz::expect(std::strtod(form.c_str(), nullptr) == value, "a number reads back the same");
}

// Draws one event with its values, sends it to the report and checks the resulting line at once.
// Events come in any order, so a run may end before it began and a listing may follow it.
void play_event(fuzz::FuzzedResults& results, runner::Reporter& report, LineChecker& lines) {
    FuzzedDataProvider& provider = results.provider();
    switch (provider.ConsumeIntegralInRange(0, 7)) {
        case 0:
            fuzz::expect(report.begin_listing().ok(), "written");
            lines.expect_line(suite_line("discovery"));
            break;
        case 1: {
            const runner::TestDescriptor test = results.descriptor();
            const std::string_view word = provider.ConsumeBool() ? "test" : "benchmark";
            fuzz::expect(report.list_entry(test, word).ok(), "written");
            lines.expect_line(listed_line(test, word));
            break;
        }
        case 2: {
            // Tests and benchmarks are drawn as 32-bit values so that the expected total below
            // cannot overflow a 64-bit count: it is at most 8589934590.
            runner::ListingCounts counts;
            counts.tests = provider.ConsumeIntegral<std::uint32_t>();
            counts.benchmarks = provider.ConsumeIntegral<std::uint32_t>();
            counts.ignored = provider.ConsumeIntegral<std::size_t>();
            fuzz::expect(report.end_listing(counts).ok(), "written");
            Json line = suite_line("completed");
            line["tests"] = counts.tests;
            line["benchmarks"] = counts.benchmarks;
            line["total"] = counts.tests + counts.benchmarks;
            line["ignored"] = counts.ignored;
            lines.expect_line(line);
            break;
        }
        case 3: {
            const auto count = provider.ConsumeIntegral<std::size_t>();
            std::optional<std::uint64_t> seed;
            if (provider.ConsumeBool())
                seed = provider.ConsumeIntegral<std::uint64_t>();
            fuzz::expect(report.begin_run(count, seed).ok(), "written");
            Json line = suite_line("started");
            line["test_count"] = count;
            if (seed)
                line["shuffle_seed"] = *seed;
            lines.expect_line(line);
            break;
        }
        case 4: {
            const runner::TestDescriptor test = results.descriptor();
            fuzz::expect(report.test_started(test).ok(), "written");
            lines.expect_line(test_line("started", test));
            break;
        }
        case 5: {
            const runner::TestDescriptor test = results.descriptor();
            fuzz::expect(report.test_running_long(test).ok(), "written");
            lines.expect_line(test_line("timeout", test));
            break;
        }
        case 6: {
            const runner::FinishedTest test = results.finished(0);
            const runner::RunTally tally = results.tally();
            fuzz::expect(report.test_finished(test, tally).ok(), "written");
            lines.expect_line(finished_line(test, tally));
            break;
        }
        // Reached only by the value 7, since 0 to 6 have their own cases.
        default: {
            const runner::RunTally tally = results.tally();
            const auto passed = report.end_run(tally);
            fuzz::expect(passed.ok() && passed.value() == (tally.failed == 0),
                         "the run passed when nothing failed");
            lines.expect_line(end_line(tally));
            break;
        }
    }
}

}  // namespace

// The report and the checker share `writes`, which is declared before both and therefore outlives
// them. One number is tested on its own first, then events are played from the same provider.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    fuzz::FuzzedResults results(provider);
    std::vector<std::string> writes;
    const auto report = runner::make_json_reporter(
        runner::make_plain_out(std::make_unique<selftest::WriteLog>(writes)));
    LineChecker lines(writes);
    check_decimal_form(results.real());
    // A drained provider keeps returning the lowest value of a range, which would repeat the
    // discovery event; stopping at zero remaining bytes avoids that.
    for (int event = 0; event < MAX_EVENTS && provider.remaining_bytes() > 0; ++event)
        play_event(results, *report, lines);
    return 0;
}
