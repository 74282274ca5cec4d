/*
 * Starts one test entry and lets the caller wait for its thread. start_test sends an ignored
 * result itself, or fills a WorkerJob and spawns a thread whose body, run_worker, passes the job
 * to run_in_process. The test's outcome travels through the channel, while join only tells whether
 * a failure escaped after that.
 */
#include "runner/engine/worker.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "failure/checks.hpp"
#include "failure/thread_name.hpp"
#include "platform/process/environment.hpp"
#include "runner/engine/run_in_process.hpp"
#include "runner/options/number_rule.hpp"

namespace runner {

WorkerHandle::WorkerHandle(std::unique_ptr<platform::NativeThread> thread,
                           std::shared_ptr<WorkerJob> job)
    : thread_(std::move(thread)), job_(std::move(job)) {}

WorkerHandle::~WorkerHandle() {
    if (thread_)
        thread_->detach();
}

bool WorkerHandle::join() {
    // Once joined, a handle answers false here, even if the first join returned true.
    if (!thread_)
        return false;
    thread_->join();
    thread_.reset();
    return job_->ended_by_failure.load();
}

std::optional<std::size_t> parse_stack_size(std::string_view text) {
    const NumberResult parsed = parse_number(text, SIZE_MAX);
    if (const auto* size = std::get_if<std::uint64_t>(&parsed))
        return static_cast<std::size_t>(*size);
    return std::nullopt;
}

std::size_t stack_size_setting(const std::optional<std::string>& value) {
    if (!value)
        return DEFAULT_WORKER_STACK_SIZE;
    const std::size_t requested = parse_stack_size(*value).value_or(DEFAULT_WORKER_STACK_SIZE);
    // A request of 1000 becomes 262144 bytes, while text that does not parse gives 2097152.
    return std::max(requested, MIN_WORKER_STACK_SIZE);
}

std::size_t worker_stack_size() {
    static const std::size_t size = stack_size_setting(platform::env_var("TEST_MIN_STACK"));
    return size;
}

namespace {

// The body of a worker thread. On the usual path the starting thread still holds the job when
// the worker lets go of it, and frees it after the join.
void run_worker(WorkerJob& job) {
    // Taking the share ends the job's ownership of itself and keeps the job alive until this
    // function returns, even if the handle is gone. Declared first, it is destroyed after the loan
    // of job.name.
    const std::shared_ptr<WorkerJob> share = std::move(job.worker_share);
    const failure::ThreadNameLoan name(job.name);
    platform::set_current_thread_os_name(job.name);
    job.ended_by_failure.store(run_in_process(job.entry, job.options, job.capture, *job.channel));
}

}  // namespace

FinishedTest ignored_result(const RunEntry& entry) {
    return FinishedTest{entry.id, entry.descriptor, OutcomeIgnored{}, std::nullopt, {}};
}

std::optional<WorkerHandle> start_test(const WorkerOptions& options, const RunEntry& entry,
                                       bool force_ignore,
                                       const std::shared_ptr<ResultChannel>& channel) {
    if (force_ignore || entry.descriptor.ignore) {
        channel->send(ignored_result(entry));
        return std::nullopt;
    }

    auto job = std::make_shared<WorkerJob>();
    job->entry = entry;
    job->name = entry.descriptor.name;
    job->options = options;
    job->channel = channel;
    // Must be set before the spawn: the thread may start at once, and its body holds only a raw
    // pointer.
    job->worker_share = job;
    auto body = [raw_job = job.get()] { run_worker(*raw_job); };
    auto spawned = platform::NativeThread::spawn(worker_stack_size(), std::move(body));
    if (spawned.ok())
        return WorkerHandle(std::move(spawned).value(), std::move(job));

    // Left set, the job would own itself and never be freed.
    job->worker_share.reset();  // no worker took it
    if (spawned.error().kind() == platform::ErrorKind::WouldBlock) {
        (void)run_in_process(entry, options, job->capture, *channel);
        return std::nullopt;
    }
    FAIL("failed to spawn thread to run test: {}", failure::display_io_error(spawned.error()));
}

}  // namespace runner
