// A suite whose one test makes a temporary home, writes its path to the file named by
// EXIT_CLEANUP_HOME_NOTE, and then fails where a failure cannot unwind, which ends the
// process abnormally. With a setting the runner cannot use (TEST_THREADS=many) it ends
// instead by the way out for a failure that escapes the runner. Neither way may run static
// destructors (other threads may still be running tests): its static object says on
// standard error when its destructor runs.

#include <fstream>
#include <iterator>

#include "failure/assertion.hpp"
#include "failure/checks.hpp"
#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"
#include "runner/entry.hpp"
#include "runner/test_descriptor.hpp"
#include "tests/home_fixture.hpp"

namespace {

struct AnnouncesItsDestruction {
    ~AnnouncesItsDestruction() { (void)platform::write_stderr("static destructors ran\n"); }
} announces;

void fail_without_unwinding() noexcept {
    FAIL("a failure inside a function that cannot unwind");
}

void home_then_fatal_failure() {
    suite::TempHome home = REQUIRE_OK(suite::TempHome::create());
    if (const auto note = platform::env_var("EXIT_CLEANUP_HOME_NOTE"))
        std::ofstream(*note, std::ios::binary) << home.path();
    fail_without_unwinding();
}

runner::TestReturn home_then_fatal_failure_test() {
    home_then_fatal_failure();
    return runner::TestReturn::success();
}

runner::TestDescriptor fatal_test() {
    runner::TestDescriptor test;
    test.name = "home_then_fatal_failure";
    test.source_path = "selftest/exit_cleanup/aborting_suite.cpp";
    test.run = home_then_fatal_failure_test;
    return test;
}

const runner::TestDescriptor TESTS[] = {fatal_test()};

}  // namespace

int main() {
    return runner::run_test_main(TESTS, std::size(TESTS));
}
