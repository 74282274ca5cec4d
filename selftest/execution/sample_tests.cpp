/*
 * Provides small test and benchmark bodies that each end in one particular way, for the engine
 * tests to run. The bodies cannot return data to those tests, so they leave traces in global
 * counters, a thread id and two gates. Call reset_probes between tests, when no earlier body is
 * still using the probes.
 */
#include "selftest/execution/sample_tests.hpp"

#include <chrono>
#include <iostream>
#include <stdexcept>

#include "capture/capture.hpp"
#include "failure/checks.hpp"
#include "runner/engine/run_in_process.hpp"
#include "runner/engine/test_thread.hpp"

namespace samples {

using namespace std::chrono_literals;
using runner::TestReturn;

// The flag changes under the mutex, so a waiter cannot check it, miss the notification and then
// sleep. Notifying after the unlock lets woken threads take the mutex at once.
void Gate::open() {
    {
        std::lock_guard guard(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

void Gate::wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a gate opened before the wait, which returns at once, and spurious
    // wakeups.
    changed_.wait(lock, [this] { return open_; });
}

void Gate::reset() {
    std::lock_guard guard(mutex_);
    open_ = false;
}

std::atomic<int> bodies_run{0};
std::atomic<int> running_now{0};
std::atomic<int> most_running{0};
Gate release_blocked;
Gate blocked_done;
std::atomic<int> bench_iterations{0};
std::thread::id bench_thread;

void reset_probes() {
    bodies_run = 0;
    running_now = 0;
    most_running = 0;
    bench_iterations = 0;
    release_blocked.reset();
    blocked_done.reset();
}

TestReturn passes() {
    return TestReturn::success();
}

TestReturn fails() {
    FAIL("deliberate failure");
}

TestReturn counts_runs() {
    ++bodies_run;
    return TestReturn::success();
}

TestReturn overlaps() {
    const int now = ++running_now;
    int seen = most_running.load();
    // Raises the maximum without a lock. With now 2 and seen 1 it stores 2; if another thread
    // stored 3 first, the failed exchange reloads seen as 3 and the loop ends.
    while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
    }
    // Keeps this body counted as running long enough for others to overlap with it.
    std::this_thread::sleep_for(100ms);
    --running_now;
    return TestReturn::success();
}

TestReturn sleeps_600ms() {
    std::this_thread::sleep_for(600ms);
    return TestReturn::success();
}

TestReturn blocks_until_released() {
    release_blocked.wait();
    blocked_done.open();
    return TestReturn::success();
}

TestReturn fails_after_reporting() {
    // The callback fails only when the worker exits, after success was returned from here.
    runner::at_worker_exit([] { FAIL("cleanup failed after the result"); });
    return TestReturn::success();
}

TestReturn fails_then_fails_after_reporting() {
    runner::at_worker_exit([] { FAIL("cleanup failed after the result"); });
    FAIL("the test itself failed");
}

TestReturn prints() {
    std::cout << "to stdout\n";
    std::cerr << "to stderr\n";
    return TestReturn::success();
}

TestReturn fails_with_check() {
    const int answer = 41;
    CHECK(answer == 42);
    return TestReturn::success();
}

TestReturn returns_failure_text() {
    return TestReturn::failure("quota spent");
}

TestReturn throws_runtime_error() {
    throw std::runtime_error("not a check");
}

TestReturn thread_prints_and_fails() {
    runner::TestThread printer([] { std::cout << "from a test thread\n"; });
    // join gives a true value when the thread's body failed. That failure is handed to the caller
    // and does not fail this test by itself, so the body can still succeed.
    CHECK(!printer.join());
    runner::TestThread failing([] { FAIL("failed in a test thread"); });
    CHECK(failing.join());
    return TestReturn::success();
}

void measures(runner::Bencher& bencher) {
    // Not atomic, so it may be read only once the run that writes it is over.
    bench_thread = std::this_thread::get_id();
    bencher.set_bytes(1024);
    bencher.iter([] { ++bench_iterations; });
}

void never_iterates(runner::Bencher&) {}

void bench_fails(runner::Bencher&) {
    FAIL("benchmark failed");
}

void expect_no_capture() {
    CHECK(capture::current_capture() == nullptr);
}

}  // namespace samples
