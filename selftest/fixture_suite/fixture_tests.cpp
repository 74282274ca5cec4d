/*
 * Supplies tests that pass, fail, throw, print, sleep or start threads on purpose, so that the
 * runner's handling of each can be observed. FIXTURE_FUNCTION defines a body together with a
 * constant holding its line, and the constexpr helpers turn such pairs into descriptors, wrapping
 * one another to add marks. The resulting table goes, with its count, from fixture_main.cpp to the
 * runner. Descriptors carry source lines, so moving a function changes the data the runner
 * receives.
 */
#include "selftest/fixture_suite/fixture_tests.hpp"

#include <chrono>
#include <iostream>
#include <string_view>
#include <thread>

#include "failure/checks.hpp"
#include "runner/engine/bencher.hpp"
#include "runner/engine/run_in_process.hpp"
#include "runner/engine/test_thread.hpp"

namespace fixture {
namespace {

using namespace std::chrono_literals;
using runner::TestReturn;
// Written out instead of taken from `__FILE__`, whose value depends on how the compiler is
// invoked; it has to follow the file if that moves.
constexpr std::string_view SOURCE = "selftest/fixture_suite/fixture_tests.cpp";

// Records where a test's function stands, so its descriptor points at it.
#define FIXTURE_FUNCTION(name)                 \
    constexpr unsigned name##_line = __LINE__; \
    TestReturn name()

// Shared by many table entries whose outcome is decided by their descriptor, such as the ignored,
// documentation and expected-but-returned ones.
FIXTURE_FUNCTION(passes) {
    return TestReturn::success();
}

FIXTURE_FUNCTION(fails_check) {
    const int answer = 41;
    CHECK(answer == 42);
    return TestReturn::success();
}

// Fails through the return value, with nothing raised.
FIXTURE_FUNCTION(returns_failure_text) {
    return TestReturn::failure("quota of retries spent");
}

// The body itself succeeds; the failure is raised only when the callback runs at worker exit.
FIXTURE_FUNCTION(fails_after_reporting) {
    runner::at_worker_exit([] { FAIL("thread-local cleanup failed"); });
    return TestReturn::success();
}

// Gives "disk full: 0 bytes left", which contains the "disk full" that panics::text_matches
// expects.
FIXTURE_FUNCTION(raises_disk_full) {
    FAIL("disk full: {} bytes left", 0);
}

// Lacks the text "disk full", so panics::text_mismatch fails in the wrong way on purpose.
FIXTURE_FUNCTION(raises_network_down) {
    FAIL("network down");
}

// An int carries no message, leaving an expected text nothing to be compared with.
FIXTURE_FUNCTION(throws_int) {
    throw 42;
}

FIXTURE_FUNCTION(prints_and_passes) {
    std::cout << "line on stdout\n";
    std::cerr << "line on stderr\n";
    return TestReturn::success();
}

FIXTURE_FUNCTION(prints_and_fails) {
    std::cout << "about to fail\n";
    FAIL("failed after printing");
}

// `join` yields a true value when the child failed, hence the negation here and its absence in
// child_fails_parent_passes.
FIXTURE_FUNCTION(child_prints) {
    runner::TestThread child([] { std::cout << "hello from a child thread\n"; });
    CHECK(!child.join());
    return TestReturn::success();
}

// The child's failure is consumed by the check, so the parent still succeeds.
FIXTURE_FUNCTION(child_fails_parent_passes) {
    runner::TestThread child([] { FAIL("child thread gave up"); });
    CHECK_MSG(child.join(), "the child thread should have failed");
    return TestReturn::success();
}

// Also gives a pipe's reader time to leave in the closed-output tests.
FIXTURE_FUNCTION(sleeps_150ms) {
    std::this_thread::sleep_for(150ms);
    return TestReturn::success();
}

FIXTURE_FUNCTION(sleeps_800ms) {
    std::this_thread::sleep_for(800ms);
    return TestReturn::success();
}

// A failure cannot propagate out of a noexcept function: the process ends.
void fails_where_it_cannot_propagate() noexcept {
    FAIL("failure inside a noexcept function");
}

// The line printed first shows whether output survives the abrupt end; the return is never
// reached.
FIXTURE_FUNCTION(fails_in_noexcept) {
    std::cout << "printed before the failure\n";
    fails_where_it_cannot_propagate();
    return TestReturn::success();
}

#undef FIXTURE_FUNCTION

// Taken by hand because FIXTURE_FUNCTION only declares functions without parameters. Both
// benchmarks share it.
constexpr unsigned bench_line = __LINE__;
void adds_numbers(runner::Bencher& bencher) {
    // Matches the 64 values added per iteration: 256 bytes where unsigned has four.
    bencher.set_bytes(64 * sizeof(unsigned));
    bencher.iter([] {
        // Volatile keeps the compiler from folding the loop into a constant.
        volatile unsigned sum = 0;
        for (unsigned i = 0; i < 64; ++i)
            sum = sum + i;
    });
}

// Covers a benchmark that returns without measuring anything.
void never_iterates(runner::Bencher&) {}

// Base of the other helpers. The end column comes from the table name, not the function's:
// "slow::quick" has 11 characters, giving column 12.
constexpr runner::TestDescriptor test(std::string_view name, runner::TestFn run, unsigned line,
                                      runner::TestKind kind = runner::TestKind::Unit) {
    runner::TestDescriptor descriptor;
    descriptor.name = name;
    descriptor.source_path = SOURCE;
    descriptor.start_line = line;
    descriptor.start_col = 1;
    descriptor.end_line = line;
    descriptor.end_col = static_cast<unsigned>(1 + name.size());
    descriptor.kind = kind;
    descriptor.run = run;
    return descriptor;
}

// A benchmark has a null `run` and sets `bench` instead.
constexpr runner::TestDescriptor bench(std::string_view name, runner::BenchFn body) {
    runner::TestDescriptor descriptor = test(name, nullptr, bench_line);
    descriptor.bench = body;
    return descriptor;
}

// Takes and returns the descriptor by value, so it can wrap `test` inside the table; the message
// is optional, the mark is not.
constexpr runner::TestDescriptor ignored(runner::TestDescriptor descriptor,
                                         std::optional<std::string_view> message) {
    descriptor.ignore = true;
    descriptor.ignore_message = message;
    return descriptor;
}

constexpr runner::TestDescriptor expecting(runner::TestDescriptor descriptor,
                                           runner::ExpectedFailure expected) {
    descriptor.should_panic = expected;
    return descriptor;
}

// All documentation entries run `passes`; only the two flags tell them apart, and both false means
// an ordinary example.
constexpr runner::TestDescriptor doc(std::string_view name, bool compile_fail, bool compile_only) {
    runner::TestDescriptor descriptor = test(name, passes, passes_line, runner::TestKind::Doc);
    descriptor.expect_compile_failure = compile_fail;
    descriptor.compile_only = compile_only;
    return descriptor;
}

}  // namespace

// In ascending byte order of name, like every test table.
const runner::TestDescriptor FIXTURE_TESTS[] = {
    test("aborts::fails_in_noexcept", fails_in_noexcept, fails_in_noexcept_line),
    bench("bench::adds_numbers", adds_numbers),
    bench("bench::never_iterates", never_iterates),
    test("capture::prints_and_fails", prints_and_fails, prints_and_fails_line),
    test("capture::prints_and_passes", prints_and_passes, prints_and_passes_line),
    doc("docs/guide.md - compile_fail_example (line 20)", true, false),
    doc("docs/guide.md - compile_only_example (line 30)", false, true),
    doc("docs/guide.md - runs_example (line 10)", false, false),
    ignored(test("ignored::with_message", passes, passes_line), "needs a network connection"),
    ignored(test("ignored::without_message", passes, passes_line), std::nullopt),
    test("outcome::fails_after_reporting", fails_after_reporting, fails_after_reporting_line),
    test("outcome::fails_check", fails_check, fails_check_line),
    test("outcome::passes", passes, passes_line),
    test("outcome::returns_failure_text", returns_failure_text, returns_failure_text_line),
    expecting(test("panics::expected_and_raised", raises_disk_full, raises_disk_full_line),
              runner::ExpectedFailure::yes()),
    expecting(test("panics::expected_but_returned", passes, passes_line),
              runner::ExpectedFailure::yes()),
    expecting(test("panics::text_but_returned", passes, passes_line),
              runner::ExpectedFailure::with_text("disk full")),
    expecting(test("panics::text_matches", raises_disk_full, raises_disk_full_line),
              runner::ExpectedFailure::with_text("disk full")),
    expecting(test("panics::text_mismatch", raises_network_down, raises_network_down_line),
              runner::ExpectedFailure::with_text("disk full")),
    expecting(test("panics::text_without_text", throws_int, throws_int_line),
              runner::ExpectedFailure::with_text("disk full")),
    test("slow::long_running", sleeps_800ms, sleeps_800ms_line, runner::TestKind::Integration),
    test("slow::over_unit_critical", sleeps_150ms, sleeps_150ms_line),
    test("slow::quick", passes, passes_line),
    test("threads::child_fails_parent_passes", child_fails_parent_passes,
         child_fails_parent_passes_line),
    test("threads::child_prints", child_prints, child_prints_line),
};

// Computed here, where the array's bound is known; the header declares the array without one.
const std::size_t FIXTURE_TEST_COUNT = std::size(FIXTURE_TESTS);

}  // namespace fixture
