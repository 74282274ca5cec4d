#pragma once
// One test (or benchmark) from its capture buffer to its FinishedTest, on the calling thread.

#include <functional>

#include "runner/engine/worker.hpp"
#include "runner/selection/selection.hpp"

namespace runner {

// Runs one test with its capture buffer, sends its FinishedTest, then runs the callbacks
// the test registered with at_worker_exit. True when a failure escaped one of them.
bool run_in_process(const RunEntry& entry, const WorkerOptions& options,
                    const capture::CaptureHandle& capture, ResultChannel& channel);

// Measures one benchmark entry on the calling thread and sends its FinishedTest.
void run_benchmark_in_process(const RunEntry& entry, const WorkerOptions& options,
                              ResultChannel& channel);

// Registers a callback that runs on the calling worker thread after its test's result has
// been sent (like the cleanup of thread-local state); a failure escaping it marks the
// worker as ended by a failure.
void at_worker_exit(std::function<void()> callback);

}  // namespace runner
