/*
 * Turns each run event into one line of text that tests can compare, and keeps the full finished
 * results beside the lines. The handler it gives out can also refuse events from a chosen index
 * on, to act as a report that cannot be written.
 */
#include "selftest/execution/recording_handler.hpp"

#include <fmt/format.h>

#include <variant>

namespace selftest {

std::string outcome_text(const runner::TestOutcome& outcome) {
    if (std::holds_alternative<runner::OutcomeOk>(outcome))
        return "Ok";
    if (std::holds_alternative<runner::OutcomeFailed>(outcome))
        return "Failed";
    if (std::holds_alternative<runner::OutcomeIgnored>(outcome))
        return "Ignored";
    if (std::holds_alternative<runner::OutcomeBenchmarked>(outcome))
        return "Benchmarked";
    if (std::holds_alternative<runner::OutcomeTimeLimitExceeded>(outcome))
        return "TimeLimitExceeded";
    // Serves as the default case: an alternative not tested above and without a message makes
    // std::get throw std::bad_variant_access.
    return "FailedWithMessage(" + std::get<runner::OutcomeFailedWithMessage>(outcome).message + ")";
}

// The returned function holds a pointer to this object, so the recorder must outlive it and must
// not be moved meanwhile.
runner::EventHandler RecordingHandler::handler() {
    return [this](const runner::RunEvent& event) -> runner::IoResult<void> {
        if (std::this_thread::get_id() != owner_)
            called_off_thread = true;
        // Each accepted event adds exactly one line, so the line count is the index of the current
        // event. A refused event adds none, so later calls are refused as well.
        if (fail_at_event && lines.size() == *fail_at_event)
            return platform::IoError::from_kind(platform::ErrorKind::BrokenPipe);
        std::visit(
            [this](const auto& e) {
                using Event = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<Event, runner::EventFilteredOut>) {
                    lines.push_back(fmt::format("filtered_out {}", e.count));
                } else if constexpr (std::is_same_v<Event, runner::EventRunPlan>) {
                    lines.push_back(fmt::format("plan {}", e.count));
                } else if constexpr (std::is_same_v<Event, runner::EventTestStarted>) {
                    lines.push_back(fmt::format("started {}", e.descriptor.name));
                } else if constexpr (std::is_same_v<Event, runner::EventTestRunningLong>) {
                    lines.push_back(fmt::format("long {}", e.descriptor.name));
                } else {
                    // Takes whatever event is left over; a new event type without a test member
                    // fails to compile here until it gets its own branch.
                    lines.push_back(fmt::format("finished {} {}", e.test.descriptor.name,
                                                outcome_text(e.test.outcome)));
                    finished.push_back(e.test);
                }
            },
            event);
        return {};
    };
}

std::vector<std::string> RecordingHandler::lines_of(const std::string& kind) const {
    std::vector<std::string> matching;
    // Searching backwards from position 0 can only match at the start of the line, and the added
    // space makes the whole first word count.
    for (const std::string& line : lines)
        if (line.rfind(kind + " ", 0) == 0)
            matching.push_back(line);
    return matching;
}

}  // namespace selftest
