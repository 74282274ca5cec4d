// A suite of three tests that run the tool from a home of their own and check its exit
// status, as the suite's tests do; all three start at once and take turns on ENV_LOCK. Its
// exit clean-up is held back until every test body has ended, and then a while longer, so
// a request to end always meets a run whose main thread gets to the results and the summary
// before the request ends the process. (The suite itself gets there only when its clean-up
// happens to be slow: a run that reported the clean-up's kill of the tool and its refused
// homes as failures, now and then.) The command line is the runner's.

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include "failure/checks.hpp"
#include "failure/debug_form.hpp"
#include "platform/exit/exit_cleanup.hpp"
#include "runner/entry.hpp"
#include "runner/test_descriptor.hpp"
#include "tests/home_fixture.hpp"
#include "tests/hook_invocation.hpp"

namespace {

constexpr int TEST_COUNT = 3;
// Long enough for the main thread to take the results and write the report.
constexpr auto MAIN_THREADS_TURN = std::chrono::milliseconds(500);
constexpr auto AT_MOST = std::chrono::seconds(20);

std::atomic<int> bodies_started{0};
std::atomic<int> bodies_running{0};

// Counts a body from its first statement to its fixtures' end.
class BodyInFlight {
  public:
    BodyInFlight() {
        ++bodies_started;
        ++bodies_running;
    }
    ~BodyInFlight() { --bodies_running; }
    BodyInFlight(const BodyInFlight&) = delete;
    BodyInFlight& operator=(const BodyInFlight&) = delete;
};

void hold_until_every_body_ended() {
    const auto give_up = std::chrono::steady_clock::now() + AT_MOST;
    while ((bodies_started.load() < TEST_COUNT || bodies_running.load() > 0) &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(MAIN_THREADS_TURN);
}

runner::TestReturn run_the_tool() {
    const BodyInFlight counted;
    const suite::IsolatedHome home;
    const suite::HookOutput out = suite::run_hook_check(home.path(), "{}", {});
    CHECK_MSG(out.status.success(), "exit non-zero: {}", failure::debug_exit_status(out.status));
    return runner::TestReturn::success();
}

constexpr runner::TestDescriptor entry(std::string_view name) {
    runner::TestDescriptor test;
    test.name = name;
    test.kind = runner::TestKind::Integration;
    test.source_path = "selftest/exit_cleanup/held_request.cpp";
    test.run = run_the_tool;
    return test;
}

constexpr runner::TestDescriptor TESTS[TEST_COUNT] = {entry("first"), entry("second"),
                                                      entry("third")};

}  // namespace

int main() {
    const platform::ExitCleanup held(platform::CleanupStage::RemoveFiles,
                                     hold_until_every_body_ended);
    return runner::run_test_main(TESTS, std::size(TESTS));
}
