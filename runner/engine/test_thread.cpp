/*
 * Runs a test's extra thread under the creator's capture buffer and tells through a shared flag
 * whether a failure ended it. The constructor puts the capture handle, the body and the flag into
 * the thread's entry, the entry stores what run_inheriting returns, and join reads it once the
 * thread has finished. Exceptions thrown by the body stop in run_inheriting, which turns them into
 * true.
 */
#include "runner/engine/test_thread.hpp"

#include <atomic>
#include <string>
#include <utility>

#include "capture/capture.hpp"
#include "failure/assertion.hpp"
#include "failure/checks.hpp"
#include "failure/debug_form.hpp"
#include "failure/report.hpp"
#include "platform/threads/thread.hpp"
#include "runner/engine/payload.hpp"
#include "runner/engine/worker.hpp"

namespace runner {

struct TestThread::Impl {
    std::unique_ptr<platform::NativeThread> thread;
    std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);
};

namespace {

// Runs the body with the creator's capture buffer; true when a failure ended it.
bool run_inheriting(const capture::CaptureHandle& capture, const std::function<void()>& body,
                    const std::source_location& created_at) {
    (void)capture::set_capture(capture);
    bool failed = false;
    try {
        body();
    } catch (const failure::AssertionFailure&) {
        // The check wrote its report where it was raised, so no second one is written here.
        failure::failure_caught();
        failed = true;
    } catch (...) {
        // Nothing reported this failure where it was thrown; the thread's creation is the
        // nearest known position.
        failure::write_failure_report(failure::AssertionFailure(
            NON_TEXT_FAILURE_PLACEHOLDER, failure::SourceLocation::from(created_at)));
        failed = true;
    }
    (void)capture::set_capture(nullptr);
    return failed;
}

}  // namespace

TestThread::TestThread(std::function<void()> body, std::source_location created_at)
    : impl_(std::make_unique<Impl>()) {
    auto entry = [capture = capture::current_capture(), body = std::move(body), created_at,
                  failed = impl_->failed] {
        failed->store(run_inheriting(capture, body, created_at));
    };
    auto spawned = platform::NativeThread::spawn(worker_stack_size(), std::move(entry));
    if (!spawned.ok())
        FAIL("failed to spawn thread: {}", failure::display_io_error(spawned.error()));
    impl_->thread = std::move(spawned).value();
}

TestThread::~TestThread() {
    (void)join();
}

bool TestThread::join() {
    // The first join drops the thread, so a later call, such as the destructor's, skips the wait
    // and returns the same stored flag.
    if (impl_->thread) {
        impl_->thread->join();
        impl_->thread.reset();
    }
    return impl_->failed->load();
}

}  // namespace runner
