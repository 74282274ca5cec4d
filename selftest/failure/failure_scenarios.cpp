// Runs the failure-report scenario named by the first argument, printing what it captured;
// reports to standard error stay there. An escaping failure ends with status 101, as in the suite.

#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.hpp"
#include "failure/checks.hpp"
#include "failure/non_unwinding.hpp"
#include "failure/report_writer.hpp"
#include "failure/thread_name.hpp"
#include "platform/process/arguments.hpp"
#include "platform/stdio/stdio.hpp"

namespace scenario {
namespace {

void print(std::string_view text) {
    (void)platform::write_stdout(text);
}

// Runs `body` on a new thread with its own capture buffer (and name, when given), the way
// the runner runs a test, and returns what the thread captured.
std::string run_captured(const std::string& name, const std::function<void()>& body) {
    // Shared ownership lets the worker's capture slot and this function hold the buffer
    // independently; it is read only after the join, when the worker can no longer add to it.
    auto buffer = std::make_shared<capture::CaptureBuffer>();
    std::thread worker([&] {
        if (!name.empty())
            failure::set_current_thread_name(name);
        capture::set_capture(buffer);
        try {
            // An AssertionFailure ends here. Any other exception would leave the thread function,
            // which ends the process through std::terminate.
            body();
        } catch (const failure::AssertionFailure&) {
            failure::failure_caught();
        }
        capture::set_capture(nullptr);
    });
    worker.join();
    return buffer->contents();
}

void two_captured() {
    const std::string first = run_captured("first_test", [] { CHECK(1 + 1 == 3); });
    const std::string second = run_captured("second_test", [] { FAIL("exit non-zero: {}", 1); });
    // The separators carry no line break of their own, so one that follows them in the output can
    // come only from the captured text.
    print("--- first_test" + first + "--- second_test" + second);
}

// Lets eight threads fail at nearly the same moment and counts how many buffers hold a report and
// how many hold the backtrace note. Printing counts and not the texts keeps the output independent
// of which racer got there first.
void note_race() {
    constexpr int THREADS = 8;
    std::atomic<int> waiting{THREADS};
    std::vector<std::shared_ptr<capture::CaptureBuffer>> buffers;
    std::vector<std::thread> workers;
    for (int i = 0; i < THREADS; ++i) {
        auto buffer = std::make_shared<capture::CaptureBuffer>();
        buffers.push_back(buffer);
        // The buffer and i are copied because both change or end with each turn of the loop;
        // waiting can be a reference because the joins below come before it is destroyed.
        workers.emplace_back([&waiting, buffer, i] {
            failure::set_current_thread_name(fmt::format("racer_{}", i));
            capture::set_capture(buffer);
            // Counted down after the name and the capture are set, so that nothing but the failure
            // itself is left to do once the last thread arrives and the spin loop lets all of them
            // go.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            try {
                FAIL("racer {} failed", i);
            } catch (const failure::AssertionFailure&) {
                failure::failure_caught();
            }
            capture::set_capture(nullptr);
        });
    }
    for (auto& worker : workers)
        worker.join();
    int reports = 0;
    int notes = 0;
    for (const auto& buffer : buffers) {
        const std::string text = buffer->contents();
        // A buffer adds at most one to each count however often the text occurs in it, so neither
        // count can exceed 8.
        reports += text.find(" panicked at ") != std::string::npos ? 1 : 0;
        notes += text.find("note: run with `TEST_BACKTRACE=1`") != std::string::npos ? 1 : 0;
    }
    print(fmt::format("reports: {}\nnotes: {}\n", reports, notes));
}

void long_text() {
    // The message is 603 characters long; the closing "end" shows whether the report kept all of
    // it.
    print(run_captured("long_report", [] { FAIL("{}end", std::string(600, 'x')); }));
}

void multi_line() {
    print(run_captured("multi_line", [] { FAIL("line one\nline two\n\nline four"); }));
}

void unnamed_thread() {
    print(run_captured("parent_test", [] {
        // Taken on the parent thread. The child puts the same handle in its own slot, so its
        // report lands in the buffer that run_captured returns, while the child itself is never
        // given a name.
        const capture::CaptureHandle parent_buffer = capture::current_capture();
        std::thread child([&] {
            capture::set_capture(parent_buffer);  // as the runner's thread-start hook does
            try {
                FAIL("raised by a helper thread");
            } catch (const failure::AssertionFailure&) {
                failure::failure_caught();
            }
            capture::set_capture(nullptr);
        });
        child.join();
    }));
}

void main_thread() {
    // Tests the literal, which has 12 characters, and not a variable of that name, so the check
    // fails every time. No capture is set on this thread, and the failure travels up to the
    // handler in main.
    CHECK(std::string("TEST_THREADS").empty());
}

void raise_in_writer() {
    (void)failure::set_report_writer(
        [](const failure::AssertionFailure&, const failure::ReportContext&) {
            // Raised while the writer is handling "first failure", so a second failure begins
            // before the first has been reported.
            FAIL("report writer failed");
        });
    FAIL("first failure");
}

struct CheckingOnDestruction {
    // A destructor is noexcept unless declared otherwise, so this failure cannot unwind to the
    // handler in main.
    ~CheckingOnDestruction() { CHECK(false); }
};

void check_in_destructor() {
    CheckingOnDestruction checking;
}

[[gnu::noinline]] void fail_without_unwinding() noexcept {
    FAIL("cannot leave {}", "here");
}

void check_in_noexcept() {
    fail_without_unwinding();
}

[[gnu::noinline]] void throw_runtime_error() {
    throw std::runtime_error("disk on fire");
}

// The exception is not an AssertionFailure and cannot pass this noexcept function, so it ends in
// std::terminate with neither a matching handler nor a way to reach one.
[[gnu::noinline]] void throw_without_unwinding() noexcept {
    throw_runtime_error();
}

void other_exception() {
    throw_without_unwinding();
}

void print_arguments() {
    const auto arguments = platform::process_arguments();
    if (!arguments) {
        print("no arguments\n");
        return;
    }
    // Index 0 is the program and index 1 the scenario's name, so {"failure_scenarios",
    // "arguments", "plain"} prints just "plain".
    for (std::size_t i = 2; i < arguments->size(); ++i)
        print((*arguments)[i] + "\n");
}

void stream_routing() {
    capture::route_standard_streams_through_capture();
    auto buffer = std::make_shared<capture::CaptureBuffer>();
    std::thread worker([&] {
        capture::set_capture(buffer);
        // Flushed while the capture is still set, so that no text waits in the stream until after
        // the slot is cleared.
        std::cout << "captured " << 1 << '\n' << std::flush;
        std::cerr << "captured error\n";
        capture::set_capture(nullptr);
    });
    worker.join();
    std::cout << "not captured\n" << std::flush;
    std::cout << "buffer: " << buffer->contents() << std::flush;
}

}  // namespace

void test_body();

}  // namespace scenario

// A stand-in for the runner's frames below a test, which short backtraces leave out.
namespace runner {
[[gnu::noinline]] void run_test(void (*body)()) {
    body();
    // The statement after the call also keeps the call from being a tail call, which could take
    // this function's frame out of the backtrace.
    std::cout << "not reached\n";
}
}  // namespace runner

namespace scenario {

// Named, not internal, so their names are the same in every platform's backtrace.
[[gnu::noinline]] void failing_check(int value) {
    CHECK(value == 0);
}

[[gnu::noinline]] void test_body() {
    failing_check(1);
    std::cout << "not reached\n";
}

void backtrace() {
    const std::string captured =
        run_captured("backtrace_test", [] { runner::run_test(test_body); });
    print(captured);
}

// In a file of its own, so that the positions of the checks above stay put.
void fault_while_reporting();

}  // namespace scenario

int main(int argc, char** argv) {
    // Installed before any scenario runs, since several of them fail where unwinding is impossible
    // and never come back to the handler below.
    failure::install_non_unwinding_handler();
    const std::map<std::string, void (*)()> scenarios = {
        {"two-captured", scenario::two_captured},
        {"note-race", scenario::note_race},
        {"long-text", scenario::long_text},
        {"multi-line", scenario::multi_line},
        {"unnamed-thread", scenario::unnamed_thread},
        {"main-thread", scenario::main_thread},
        {"raise-in-writer", scenario::raise_in_writer},
        {"check-in-destructor", scenario::check_in_destructor},
        {"check-in-noexcept", scenario::check_in_noexcept},
        {"other-exception", scenario::other_exception},
        {"backtrace", scenario::backtrace},
        {"arguments", scenario::print_arguments},
        {"stream-routing", scenario::stream_routing},
        {"fault-while-reporting", scenario::fault_while_reporting},
    };
    // A missing argument takes the same path as an unknown name: the usage line and status 2.
    // argv[1] is read only when argc shows that it exists.
    const auto found = argc >= 2 ? scenarios.find(argv[1]) : scenarios.end();
    if (found == scenarios.end()) {
        std::cerr << "usage: failure_scenarios <scenario>\n";
        return 2;
    }
    try {
        found->second();
    } catch (const failure::AssertionFailure&) {
        failure::failure_caught();
        return 101;
    }
    // Also the status of scenarios that catch their own failures on a worker thread, such as
    // two-captured.
    return 0;
}
