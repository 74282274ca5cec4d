#pragma once
// Running code that may raise an assertion failure (a fatal setting, a failed check) inside
// a fuzz target: the failure report goes to a capture buffer instead of standard error, and
// the failure is handed to the caller instead of ending the run.

#include <memory>
#include <string>

#include "capture/capture.hpp"
#include "failure/assertion.hpp"
#include "failure/backtrace_form.hpp"
#include "fuzz/support/property.hpp"
#include "platform/process/environment.hpp"

namespace fuzz {

// Makes every later failure report take the same form: no backtrace (TEST_BACKTRACE is
// read once per process, here while it is unset) and no one-time note (used up here).
inline void settle_failure_reports() {
    expect(platform::remove_env_var("TEST_BACKTRACE").ok(), "TEST_BACKTRACE can be removed");
    expect(failure::backtrace_mode() == failure::BacktraceMode::Off, "backtraces are off");
    const auto buffer = std::make_shared<capture::CaptureBuffer>();
    const capture::CaptureLoan loan(buffer);
    try {
        failure::raise_failure("settling the failure reports", {"fuzz", 1, 1});
    } catch (const failure::AssertionFailure&) {
        failure::failure_caught();
    }
}

// body(), or on_failure(the failure) when body raised one. The failure's report, captured,
// must carry its text.
template <typename Body, typename OnFailure>
auto run_catching_failure(Body body, OnFailure on_failure) -> decltype(body()) {
    const auto buffer = std::make_shared<capture::CaptureBuffer>();
    const capture::CaptureLoan loan(buffer);
    try {
        return body();
    } catch (const failure::AssertionFailure& raised) {
        failure::failure_caught();
        expect(buffer->contents().find(raised.message()) != std::string::npos,
               "the failure report carries the failure text");
        return on_failure(raised);
    }
}

}  // namespace fuzz
