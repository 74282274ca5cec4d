/*
 * Draws the runner's structures field by field from one shared FuzzedDataProvider. Each draw uses
 * up input, so the order of calls, and of the assignments inside them, decides what an input
 * means; reordering them changes what saved inputs reproduce. Descriptors, alone or inside a
 * finished test, view strings this object owns, so it must outlive them. Exhausted input still
 * yields values: empty texts, false, and the lowest number of a range.
 */
#pragma once
// Test descriptors, outcomes, results and tallies made from fuzz input, for driving the
// reports as a run would, with any names, messages and captured output.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>

#include "runner/events.hpp"
#include "runner/report/reporters.hpp"
#include "runner/test_descriptor.hpp"

namespace fuzz {

class FuzzedResults {
  public:
    explicit FuzzedResults(FuzzedDataProvider& provider) : provider_(provider) {}

    // Draws made through this advance the same stream, so they shift whatever is built next.
    FuzzedDataProvider& provider() { return provider_; }

    // A text that lives as long as this object (descriptors only view their texts).
    std::string_view text() {
        texts_.push_back(provider_.ConsumeRandomLengthString());
        return texts_.back();
    }

    runner::TestDescriptor descriptor() {
        runner::TestDescriptor test;
        test.name = text();
        test.source_path = text();
        if (provider_.ConsumeBool())
            test.ignore_message = text();
        // Drawn apart from the message, so a test can carry an ignore message without being
        // ignored, or the reverse.
        test.ignore = provider_.ConsumeBool();
        test.kind =
            provider_.PickValueInArray({runner::TestKind::Unit, runner::TestKind::Integration,
                                        runner::TestKind::Doc, runner::TestKind::Unknown});
        // The four positions are independent: an end may come before its start.
        test.start_line = provider_.ConsumeIntegral<unsigned>();
        test.start_col = provider_.ConsumeIntegral<unsigned>();
        test.end_line = provider_.ConsumeIntegral<unsigned>();
        test.end_col = provider_.ConsumeIntegral<unsigned>();
        return test;
    }

    runner::TestOutcome outcome() {
        // The default case takes 5. Exhausted input draws 0, a passed test.
        switch (provider_.ConsumeIntegralInRange(0, 5)) {
            case 0:
                return runner::OutcomeOk{};
            case 1:
                return runner::OutcomeFailed{};
            case 2:
                return runner::OutcomeFailedWithMessage{std::string(text())};
            case 3:
                return runner::OutcomeIgnored{};
            case 4:
                return runner::OutcomeBenchmarked{bench_summary()};
            default:
                return runner::OutcomeTimeLimitExceeded{};
        }
    }

    // The caller picks the id and so decides whether ids repeat. The outcome is not tied to the
    // descriptor: a test marked ignored may still come out as failed.
    runner::FinishedTest finished(runner::TestId id) {
        runner::FinishedTest test;
        test.id = id;
        test.descriptor = descriptor();
        test.captured_output = std::string(text());
        test.outcome = outcome();
        if (provider_.ConsumeBool())
            test.exec_time = duration();
        return test;
    }

    // The counts need not add up: total may be 0 with passed at 5, and their sum may wrap.
    runner::RunTally tally() {
        runner::RunTally tally;
        tally.total = provider_.ConsumeIntegral<std::size_t>();
        tally.passed = provider_.ConsumeIntegral<std::size_t>();
        tally.failed = provider_.ConsumeIntegral<std::size_t>();
        tally.ignored = provider_.ConsumeIntegral<std::size_t>();
        tally.measured = provider_.ConsumeIntegral<std::size_t>();
        tally.filtered_out = provider_.ConsumeIntegral<std::size_t>();
        if (provider_.ConsumeBool())
            tally.exec_time = duration();
        tally.show_output = provider_.ConsumeBool();
        return tally;
    }

    // Covers the whole signed range, so negative times occur; exhausted input gives the most
    // negative one.
    std::chrono::nanoseconds duration() {
        return std::chrono::nanoseconds(provider_.ConsumeIntegral<std::int64_t>());
    }

    // Any double, the ones arithmetic cannot reach from finite input included.
    double real() {
        if (provider_.ConsumeBool()) {
            return provider_.PickValueInArray({std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity(), -0.0,
                                               std::numeric_limits<double>::denorm_min()});
        }
        // Yields finite values only, hence the separate list for NaN and the infinities.
        return provider_.ConsumeFloatingPoint<double>();
    }

  private:
    // Nothing orders the figures: min may exceed max, and any may be NaN.
    runner::BenchSummary bench_summary() {
        runner::BenchSummary summary;
        summary.median = real();
        summary.min = real();
        summary.max = real();
        summary.sum = real();
        summary.mb_per_second = provider_.ConsumeIntegral<std::uint64_t>();
        return summary;
    }

    FuzzedDataProvider& provider_;
    // A deque leaves existing elements in place on push_back; a vector would move them as it
    // grows, leaving views of short strings dangling.
    std::deque<std::string> texts_;
};

}  // namespace fuzz
