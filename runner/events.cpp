/*
 * Separates failures from the other outcomes: ok, ignored and benchmarked results give false.
 */
#include "runner/events.hpp"

namespace runner {

bool is_failure(const TestOutcome& outcome) {
    return std::holds_alternative<OutcomeFailed>(outcome) ||
           std::holds_alternative<OutcomeFailedWithMessage>(outcome) ||
           std::holds_alternative<OutcomeTimeLimitExceeded>(outcome);
}

}  // namespace runner
