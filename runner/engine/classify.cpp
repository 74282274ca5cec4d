/*
 * Judges a test by comparing how it ended with the panic it was expected to raise. Endings that
 * meet the expectation go through time_checked_ok, which can still turn them into a time-limit
 * failure. The others become failures, with a message where the expectation was not met. Leaving
 * the switch means the body returned although a panic was expected.
 */
#include "runner/engine/classify.hpp"

#include <fmt/format.h>

#include "failure/debug_form.hpp"
#include "runner/engine/payload.hpp"

namespace runner {
namespace {

std::string location_suffix(const TestDescriptor& test) {
    if (test.source_path.empty())
        return {};
    return fmt::format(" at {}:{}:{}", test.source_path, test.start_line, test.start_col);
}

// Fails a passing test only if the options ask for it and a time was measured. Reaching the
// critical time exactly already counts as exceeding it.
TestOutcome time_checked_ok(const TestDescriptor& test,
                            const std::optional<TimeOptions>& time_options,
                            std::optional<std::chrono::nanoseconds> exec_time) {
    if (time_options && time_options->error_on_excess && exec_time &&
        *exec_time >= time_threshold_for(test.kind, *time_options).critical)
        return OutcomeTimeLimitExceeded{};
    return OutcomeOk{};
}

}  // namespace

TestOutcome classify_outcome(const TestDescriptor& test, const TestEnding& ending,
                             const std::optional<TimeOptions>& time_options,
                             std::optional<std::chrono::nanoseconds> exec_time) {
    // Failures without text count too, so Mode::Yes accepts a thrown object of any type.
    const bool failed = ending.kind != TestEnding::Kind::Returned;
    switch (test.should_panic.mode) {
        case ExpectedFailure::Mode::No:
            // The outcome holds no text here; run_in_process sends the ending's text beside it,
            // and failure_of looks for exactly this outcome.
            if (failed)
                return OutcomeFailed{};
            return time_checked_ok(test, time_options, exec_time);
        case ExpectedFailure::Mode::Yes:
            if (failed)
                return time_checked_ok(test, time_options, exec_time);
            break;
        case ExpectedFailure::Mode::WithText: {
            if (!failed)
                break;
            const std::string_view expected = test.should_panic.text;
            // There is no text to search, so such a failure can't match and is described by its
            // type instead.
            if (ending.kind == TestEnding::Kind::FailedWithoutText) {
                return OutcomeFailedWithMessage{fmt::format(
                    "expected panic with string value,\n found non-string value: `{}`\n     "
                    "expected substring: {}",
                    debug_payload_type(ending.payload_type), failure::debug_text(expected))};
            }
            // A case-sensitive substring is enough: "out of range" matches "index out of range:
            // 7".
            if (ending.text.find(expected) != std::string::npos)
                return time_checked_ok(test, time_options, exec_time);
            return OutcomeFailedWithMessage{fmt::format(
                "panic did not contain expected string\n      panic message: {}\n expected "
                "substring: {}",
                failure::debug_text(ending.text), failure::debug_text(expected))};
        }
    }
    return OutcomeFailedWithMessage{
        fmt::format("test did not panic as expected{}", location_suffix(test))};
}

}  // namespace runner
