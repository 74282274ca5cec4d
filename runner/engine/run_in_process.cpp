/*
 * Runs one test or benchmark on the calling thread and sends its result through the channel. The
 * body runs with its output capture in place, its ending is turned into an outcome once the
 * capture has ended, and the result is sent with the captured output. A test's exit callbacks run
 * after that send, so their failures can only be told through the return value. Benchmarks set up
 * no callback list.
 */
#include "runner/engine/run_in_process.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture.hpp"
#include "failure/assertion.hpp"
#include "failure/checks.hpp"
#include "failure/report.hpp"
#include "runner/engine/bencher.hpp"
#include "runner/engine/classify.hpp"
#include "runner/engine/payload.hpp"
#include "runner/engine/test_clock.hpp"

namespace runner {
namespace {

// Callbacks a test registered for after its result; one list per running test body.
thread_local std::vector<std::function<void()>>* worker_exit_callbacks = nullptr;

// Points the thread's callback list at its own vector and puts the previous pointer back at the
// end, so a nested run on the same thread keeps a separate list. It can't be copied because the
// thread-local pointer refers to this very object.
class WorkerExitScope {
  public:
    WorkerExitScope() : previous_(std::exchange(worker_exit_callbacks, &callbacks_)) {}
    ~WorkerExitScope() { worker_exit_callbacks = previous_; }
    WorkerExitScope(const WorkerExitScope&) = delete;
    WorkerExitScope& operator=(const WorkerExitScope&) = delete;

    // Latest registration first, like the destruction of thread-local state.
    bool run_all() {
        bool failed = false;
        while (!callbacks_.empty()) {
            // Moved out and popped before the call, because a callback may register another one
            // and so change the vector. The new one then runs next.
            auto callback = std::move(callbacks_.back());
            callbacks_.pop_back();
            // A throwing callback is noted but does not keep the remaining ones from running.
            try {
                callback();
            } catch (const failure::AssertionFailure&) {
                failure::failure_caught();
                failed = true;
            } catch (...) {
                failed = true;
            }
        }
        return failed;
    }

  private:
    std::vector<std::function<void()>> callbacks_;
    std::vector<std::function<void()>>* previous_;
};

// A failure that did not come through raise_failure has no report yet; write one where a
// raised failure would have written it, at the test's own position.
void report_unraised_failure(const TestDescriptor& test, std::string text) {
    // The location is built from this string's buffer, so the string must live until the report is
    // written.
    const std::string file(test.source_path);
    failure::write_failure_report(failure::AssertionFailure(
        std::move(text), failure::SourceLocation{file.c_str(), test.start_line, test.start_col}));
}

// Turns each way the body can end into a TestEnding, so no exception from it gets past this call.
// run takes precedence over bench, and a descriptor with neither counts as returned.
TestEnding call_test(const TestDescriptor& test) {
    try {
        if (test.run != nullptr) {
            TestReturn returned = test.run();
            if (!returned.failure_text)
                return {};
            // Passes a copy, since the ending below still needs the text and moves it out.
            report_unraised_failure(test, *returned.failure_text);
            return {TestEnding::Kind::Failed, std::move(*returned.failure_text), {}};
        }
        if (test.bench != nullptr) {
            Bencher once(Bencher::Mode::Once);
            test.bench(once);
        }
        return {};
    } catch (const failure::AssertionFailure& caught) {
        // No report is written here, unlike in the other failure paths: raising the failure
        // already produced one.
        failure::failure_caught();
        return {TestEnding::Kind::Failed, caught.message(), {}, caught.location()};
    } catch (...) {
        std::string type = current_exception_type_name();
        report_unraised_failure(test, NON_TEXT_FAILURE_PLACEHOLDER);
        return {TestEnding::Kind::FailedWithoutText, {}, std::move(type)};
    }
}

// Installs the test's buffer in this thread's slot for the length of the test body.
class CaptureSlot {
  public:
    CaptureSlot(bool capture, const capture::CaptureHandle& buffer) {
        if (capture)
            loan_.emplace(buffer);
    }
    // The slot is empty afterwards either way: the loan empties it when it ends.
    ~CaptureSlot() {
        // Without a loan, nothing else would clear a buffer that the body put into the slot
        // itself.
        if (!loan_)
            (void)capture::set_capture(nullptr);
    }
    CaptureSlot(const CaptureSlot&) = delete;
    CaptureSlot& operator=(const CaptureSlot&) = delete;

  private:
    std::optional<capture::CaptureLoan> loan_;
};

// What the failure of a failed test said, and where its check stands; nothing for the
// other outcomes, which pay no more for it than a null pointer.
std::shared_ptr<const TestFailure> failure_of(const TestOutcome& outcome,
                                              const TestEnding& ending) {
    // An outcome with a message already says what went wrong, so it gets null here too.
    if (!std::holds_alternative<OutcomeFailed>(outcome))
        return nullptr;
    if (ending.kind == TestEnding::Kind::FailedWithoutText)
        return std::make_shared<const TestFailure>(
            TestFailure{std::string(NON_TEXT_FAILURE_PLACEHOLDER), {}, 0, 0});
    return std::make_shared<const TestFailure>(
        TestFailure{ending.text, ending.check.file, ending.check.line, ending.check.column});
}

}  // namespace

void at_worker_exit(std::function<void()> callback) {
    // The pointer is thread-local and set only while a WorkerExitScope lives, so a call from a
    // thread that the test started itself fails here as well.
    if (worker_exit_callbacks == nullptr)
        FAIL("at_worker_exit called outside a test's worker thread");
    worker_exit_callbacks->push_back(std::move(callback));
}

bool run_in_process(const RunEntry& entry, const WorkerOptions& options,
                    const capture::CaptureHandle& capture, ResultChannel& channel) {
    // Must exist before the body runs, so that at_worker_exit finds a list, and must outlive the
    // send.
    WorkerExitScope exit_callbacks;
    TestEnding ending;
    std::optional<std::chrono::nanoseconds> exec_time;
    {
        // The block ends the capture before the contents are read for the result. The time is read
        // inside it, so removing the capture is not counted.
        CaptureSlot slot(!options.no_capture, capture);
        const TestClock clock(options.time_options.has_value());
        ending = call_test(entry.descriptor);
        exec_time = clock.elapsed();
    }
    TestOutcome outcome =
        classify_outcome(entry.descriptor, ending, options.time_options, exec_time);
    // Needs the finished outcome, and must come before that outcome is moved into the result.
    std::shared_ptr<const TestFailure> failure = failure_of(outcome, ending);
    channel.send(FinishedTest{entry.id, entry.descriptor, std::move(outcome), exec_time,
                              capture->contents(), std::move(failure)});
    // What the callbacks print can't appear in the result, whose output was read before the send.
    return exit_callbacks.run_all();
}

void run_benchmark_in_process(const RunEntry& entry, const WorkerOptions& options,
                              ResultChannel& channel) {
    auto buffer = std::make_shared<capture::CaptureBuffer>();
    // Measures by default, unlike the Once bencher that call_test uses for a benchmark run as a
    // test.
    Bencher bencher;
    bool failed = false;
    {
        CaptureSlot slot(!options.no_capture, buffer);
        try {
            if (entry.descriptor.bench != nullptr) {
                entry.descriptor.bench(bencher);
            } else if (entry.descriptor.run != nullptr) {
                // call_test handles and reports exceptions itself, so the handlers below serve the
                // direct bench call.
                failed = call_test(entry.descriptor).kind != TestEnding::Kind::Returned;
            }
        } catch (const failure::AssertionFailure&) {
            failure::failure_caught();
            failed = true;
        } catch (...) {
            report_unraised_failure(entry.descriptor, NON_TEXT_FAILURE_PLACEHOLDER);
            failed = true;
        }
    }
    // Failure wins over a summary: a benchmark that measured and then threw is failed. One that
    // never called iter has no summary and ends as a plain OutcomeOk.
    TestOutcome outcome = OutcomeOk{};
    if (failed) {
        outcome = OutcomeFailed{};
    } else if (auto summary = bencher.summary()) {
        outcome = OutcomeBenchmarked{*summary};
    }
    channel.send(FinishedTest{entry.id, entry.descriptor, std::move(outcome), std::nullopt,
                              buffer->contents()});
}

}  // namespace runner
