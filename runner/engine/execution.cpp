#include "runner/engine/execution.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "failure/checks.hpp"
#include "runner/engine/run_in_process.hpp"
#include "runner/engine/worker.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MAX_RESERVED_RESULTS = 1024;

struct PendingWarning {
    TestId id;
    TestDescriptor descriptor;
    Clock::time_point deadline;
};

// The run state of execute_run; touched by the main thread only.
class RunLoop {
  public:
    RunLoop(const RunSettings& settings, const EventHandler& handler, const ExecutionTuning& tuning)
        : handler_(handler),
          tuning_(tuning),
          options_{settings.no_capture, settings.time_options},
          fail_fast_(settings.fail_fast),
          force_ignore_(!settings.run_tests),
          channel_(std::make_shared<ResultChannel>()) {}

    // Each returns true when the run is to stop (fail-fast) or an I/O error.
    IoResult<bool> run_parallel(const std::vector<RunEntry>& tests, std::size_t thread_count);
    IoResult<bool> run_serial(const std::vector<RunEntry>& tests);
    IoResult<void> run_benchmarks(const std::vector<RunEntry>& benchmarks);

    std::size_t finished_count() const { return finished_; }

    // Room for this many results waiting at once, so that sending one allocates nothing on
    // the worker thread. Bounded: beyond it a send may allocate, which is only slower.
    void reserve_results(std::size_t count) {
        channel_->reserve(std::clamp<std::size_t>(count, 1, MAX_RESERVED_RESULTS));
    }

  private:
    FinishedTest wait_for_result();
    IoResult<void> send_due_warnings();
    // Forgets the warnings of tests that have finished, up to the oldest still running.
    void drop_finished_warnings();
    // Joins the result's worker and hands TestFinished over; true when it is a failure.
    IoResult<bool> finish(FinishedTest result, std::optional<WorkerHandle> worker);

    const EventHandler& handler_;
    const ExecutionTuning& tuning_;
    WorkerOptions options_;
    bool fail_fast_;
    bool force_ignore_;
    // Shared with the workers, so that workers abandoned by an early return can still send.
    std::shared_ptr<ResultChannel> channel_;
    // Handles left here when the run returns early are detached, not waited for.
    std::map<TestId, std::optional<WorkerHandle>> running_;
    std::deque<PendingWarning> warnings_;
    std::size_t finished_ = 0;
};

IoResult<void> RunLoop::send_due_warnings() {
    const auto now = Clock::now();
    while (!warnings_.empty() && warnings_.front().deadline <= now) {
        PendingWarning due = std::move(warnings_.front());
        warnings_.pop_front();
        if (running_.contains(due.id))
            PLATFORM_TRY(handler_(EventTestRunningLong{std::move(due.descriptor)}));
    }
    return {};
}

void RunLoop::drop_finished_warnings() {
    while (!warnings_.empty() && !running_.contains(warnings_.front().id))
        warnings_.pop_front();
}

IoResult<bool> RunLoop::finish(FinishedTest result, std::optional<WorkerHandle> worker) {
    if (worker && worker->join() && std::holds_alternative<OutcomeOk>(result.outcome))
        result.outcome = OutcomeFailedWithMessage{"panicked after reporting success"};
    const bool failed = is_failure(result.outcome);
    PLATFORM_TRY(handler_(EventTestFinished{std::move(result)}));
    ++finished_;
    return failed && fail_fast_;
}

IoResult<bool> RunLoop::run_parallel(const std::vector<RunEntry>& tests, std::size_t thread_count) {
    std::size_t pending = 0;
    auto next = tests.begin();
    while (pending > 0 || next != tests.end()) {
        while (pending < thread_count && next != tests.end()) {
            const RunEntry& entry = *next++;
            const auto deadline = Clock::now() + tuning_.long_running_warning;
            PLATFORM_TRY(handler_(EventTestStarted{entry.descriptor}));
            running_.insert_or_assign(entry.id,
                                      start_test(options_, entry, force_ignore_, channel_));
            warnings_.push_back({entry.id, entry.descriptor, deadline});
            ++pending;
        }

        std::optional<FinishedTest> result;
        while (!result) {
            if (warnings_.empty()) {
                result = channel_->receive();
            } else {
                result = channel_->receive_until(warnings_.front().deadline);
                PLATFORM_TRY(send_due_warnings());
            }
        }

        auto node = running_.extract(result->id);
        std::optional<WorkerHandle> worker;
        if (!node.empty())
            worker = std::move(node.mapped());
        // Tests start in order and share one warning delay, so the warnings still due are
        // those from the oldest running test on: the queue stays as short as the window.
        drop_finished_warnings();
        PLATFORM_TRY_ASSIGN(const bool stop, finish(std::move(*result), std::move(worker)));
        --pending;
        if (stop)
            return true;
    }
    return false;
}

IoResult<bool> RunLoop::run_serial(const std::vector<RunEntry>& tests) {
    for (const RunEntry& entry : tests) {
        PLATFORM_TRY(handler_(EventTestStarted{entry.descriptor}));
        std::optional<WorkerHandle> worker = start_test(options_, entry, force_ignore_, channel_);
        PLATFORM_TRY_ASSIGN(const bool stop, finish(channel_->receive(), std::move(worker)));
        if (stop)
            return true;
    }
    return false;
}

IoResult<void> RunLoop::run_benchmarks(const std::vector<RunEntry>& benchmarks) {
    for (const RunEntry& entry : benchmarks) {
        PLATFORM_TRY(handler_(EventTestStarted{entry.descriptor}));
        if (entry.descriptor.ignore) {
            channel_->send(ignored_result(entry));
        } else {
            run_benchmark_in_process(entry, options_, *channel_);
        }
        PLATFORM_TRY(finish(channel_->receive(), std::nullopt));
    }
    return {};
}

}  // namespace

IoResult<void> execute_run(const RunSettings& settings, const std::vector<TestDescriptor>& entries,
                           const EventHandler& handler, const ExecutionTuning& tuning) {
    PLATFORM_TRY_ASSIGN(RunPlanResult plan, plan_run(settings, entries, handler));
    const std::size_t planned_count = plan.tests.size() + plan.benchmarks.size();

    RunLoop loop(settings, handler, tuning);
    const std::size_t thread_count = effective_threads(settings);
    loop.reserve_results(std::min(thread_count, plan.tests.size()));
    PLATFORM_TRY_ASSIGN(const bool stopped, thread_count == 1
                                                ? loop.run_serial(plan.tests)
                                                : loop.run_parallel(plan.tests, thread_count));
    if (stopped)
        return {};

    if (settings.run_benchmarks)
        PLATFORM_TRY(loop.run_benchmarks(plan.benchmarks));

    if (loop.finished_count() != planned_count)
        FAIL("run finished {} of {} planned tests", loop.finished_count(), planned_count);
    return {};
}

}  // namespace runner
