#pragma once
// Test bodies the engine's own tests run, and the probes through which they report what
// happened to them. Kept apart from the GoogleTest files: the checks they use would clash
// with GoogleTest's macros.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runner/engine/bencher.hpp"
#include "runner/test_descriptor.hpp"

namespace samples {

// A one-shot latch.
class Gate {
  public:
    void open();
    void wait();
    void reset();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

extern std::atomic<int> bodies_run;    // counts_runs
extern std::atomic<int> running_now;   // overlaps
extern std::atomic<int> most_running;  // overlaps
extern Gate release_blocked;           // blocks_until_released waits on it...
extern Gate blocked_done;              // ...and opens this one when done
extern std::atomic<int> bench_iterations;
extern std::thread::id bench_thread;

void reset_probes();

runner::TestReturn passes();
runner::TestReturn fails();  // "deliberate failure"
runner::TestReturn counts_runs();
runner::TestReturn overlaps();  // 100 ms
runner::TestReturn sleeps_600ms();
runner::TestReturn blocks_until_released();
runner::TestReturn fails_after_reporting();
runner::TestReturn fails_then_fails_after_reporting();
runner::TestReturn prints();            // "to stdout\n" on std::cout, "to stderr\n" on std::cerr
runner::TestReturn fails_with_check();  // CHECK(answer == 42)
runner::TestReturn returns_failure_text();  // "quota spent"
runner::TestReturn throws_runtime_error();
runner::TestReturn thread_prints_and_fails();
runner::TestReturn registers_worker_exit();

void measures(runner::Bencher& bencher);  // 1024 bytes per iteration
void never_iterates(runner::Bencher& bencher);
void bench_fails(runner::Bencher& bencher);

// Body of a thread started outside any test: checks that it captures nothing.
void expect_no_capture();

}  // namespace samples
