#pragma once
// Made-up test entries and results for the runner's own tests. Header-only, so the
// report programs that link no GoogleTest use them too.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/events.hpp"
#include "runner/test_descriptor.hpp"

namespace selftest {

// Where a made-up test's name stands in its source.
struct SourceSpot {
    std::string_view path;
    unsigned line = 0;
    unsigned col = 0;
};

inline constexpr SourceSpot FIXTURE_SPOT = {"selftest/fixture.cpp", 1, 1};

// A test named `name` that runs `run`, of `kind`, whose name starts at `at` and ends just
// past its last character on the same line; everything else at the descriptor's defaults
// (not ignored, no failure expected, a test rather than a documentation example).
inline runner::TestDescriptor test_entry(std::string_view name, runner::TestFn run = nullptr,
                                         runner::TestKind kind = runner::TestKind::Unit,
                                         const SourceSpot& at = FIXTURE_SPOT) {
    runner::TestDescriptor test;
    test.name = name;
    test.source_path = at.path;
    test.start_line = at.line;
    test.start_col = at.col;
    test.end_line = at.line;
    test.end_col = static_cast<unsigned>(at.col + name.size());
    test.kind = kind;
    test.run = run;
    return test;
}

// `test` marked ignored, with the reason when there is one.
inline runner::TestDescriptor ignored(runner::TestDescriptor test,
                                      std::optional<std::string_view> message = std::nullopt) {
    test.ignore = true;
    test.ignore_message = message;
    return test;
}

// A benchmark entry: `bench` in place of a test body.
inline runner::TestDescriptor bench_entry(std::string_view name, runner::BenchFn bench) {
    runner::TestDescriptor test = test_entry(name);
    test.bench = bench;
    return test;
}

// What the engine hands a report when `test` has ended.
inline runner::FinishedTest finished(const runner::TestDescriptor& test,
                                     runner::TestOutcome outcome, std::string captured_output = {},
                                     std::optional<std::chrono::nanoseconds> exec_time = {}) {
    runner::FinishedTest result;
    result.descriptor = test;
    result.outcome = std::move(outcome);
    result.exec_time = exec_time;
    result.captured_output = std::move(captured_output);
    return result;
}

}  // namespace selftest
