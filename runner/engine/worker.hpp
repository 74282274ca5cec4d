#pragma once
// Starting one entry: on a worker thread of its own, named after the test, or on the
// calling thread when it was reported ignored, the system would block, or it is a
// benchmark.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capture.hpp"
#include "platform/threads/thread.hpp"
#include "runner/engine/channel.hpp"
#include "runner/events.hpp"
#include "runner/options/settings.hpp"
#include "runner/selection/selection.hpp"

namespace runner {

using ResultChannel = Channel<FinishedTest>;

// What a running test needs from the settings; copied, since a worker may outlive the run.
struct WorkerOptions {
    bool no_capture = false;
    std::optional<TimeOptions> time_options;
};

// What one worker thread works with, made by the thread that starts it and freed by the
// last of the two to let go (the starter, unless the run was abandoned). The worker then
// frees little of its own, and every block a thread frees is one more its allocator cache
// must hand back when the thread ends.
struct WorkerJob {
    RunEntry entry;
    std::string name;  // the thread's name, kept here for as long as the thread may use it
    WorkerOptions options;
    std::shared_ptr<ResultChannel> channel;
    capture::CaptureHandle capture = std::make_shared<capture::CaptureBuffer>();
    // Set when a failure escaped the worker after its result was sent.
    std::atomic<bool> ended_by_failure = false;
    // The worker's own share, which the worker takes over when it starts: its body holds
    // only a plain pointer, small enough to be kept inside the thread's start block.
    std::shared_ptr<WorkerJob> worker_share;
};

// The worker thread of one started test. Dropping a handle that was not joined lets the
// thread run on by itself (an abandoned run leaves its workers to end with the process).
class WorkerHandle {
  public:
    WorkerHandle(std::unique_ptr<platform::NativeThread> thread, std::shared_ptr<WorkerJob> job);
    WorkerHandle(WorkerHandle&&) noexcept = default;
    WorkerHandle& operator=(WorkerHandle&&) noexcept = default;
    ~WorkerHandle();

    // Waits for the thread; true when a failure escaped it after its result was sent.
    bool join();

  private:
    std::unique_ptr<platform::NativeThread> thread_;
    std::shared_ptr<WorkerJob> job_;
};

// stack_size_setting of TEST_MIN_STACK, read once per process.
std::size_t worker_stack_size();
// 2 MiB, or the decimal byte count of a TEST_MIN_STACK value, raised to
// MIN_WORKER_STACK_SIZE.
std::size_t stack_size_setting(const std::optional<std::string>& value);
// The TEST_MIN_STACK rule: digits with an optional leading '+', nothing else.
std::optional<std::size_t> parse_stack_size(std::string_view text);

inline constexpr std::size_t DEFAULT_WORKER_STACK_SIZE = 2 * 1024 * 1024;
// The least stack a worker gets, for the runner's own work on it: writing a failure report
// with a full backtrace, the deepest path, took about 28 KiB in an optimised build and
// 40 KiB with AddressSanitizer; this leaves more than six times that. A smaller request
// would crash the worker instead of running the test.
inline constexpr std::size_t MIN_WORKER_STACK_SIZE = 256 * 1024;

// Starts one entry. Ignored entries (force_ignore or their flag) send their result at once
// from the calling thread. Returns the worker, or nothing when no worker thread was made.
// A refusal other than "would block" raises a failure on the calling thread.
std::optional<WorkerHandle> start_test(const WorkerOptions& options, const RunEntry& entry,
                                       bool force_ignore,
                                       const std::shared_ptr<ResultChannel>& channel);

// The result of an entry that is not run.
FinishedTest ignored_result(const RunEntry& entry);

}  // namespace runner
