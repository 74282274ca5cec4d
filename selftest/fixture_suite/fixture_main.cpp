// The runner's fixture program. Besides the product's command line it honours one hidden
// variable, FIXTURE_LONG_RUNNING_WARNING_MS, so that the long-running warning can be
// seen without waiting a minute.

#include <charconv>
#include <chrono>
#include <string>

#include "platform/process/environment.hpp"
#include "runner/entry.hpp"
#include "selftest/fixture_suite/fixture_tests.hpp"

namespace {

runner::ExecutionTuning tuning_from_environment() {
    runner::ExecutionTuning tuning;
    const auto configured = platform::env_var("FIXTURE_LONG_RUNNING_WARNING_MS");
    if (!configured)
        return tuning;
    unsigned milliseconds = 0;
    const char* end = configured->data() + configured->size();
    if (const auto [stop, error] = std::from_chars(configured->data(), end, milliseconds);
        error == std::errc() && stop == end)
        tuning.long_running_warning = std::chrono::milliseconds(milliseconds);
    return tuning;
}

}  // namespace

int main() {
    return runner::run_test_main(fixture::FIXTURE_TESTS, fixture::FIXTURE_TEST_COUNT,
                                 tuning_from_environment());
}
