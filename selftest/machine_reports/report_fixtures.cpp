/*
 * Supplies what the report tests feed in and read back: descriptors at a fixed place, tallies
 * counted from finished results, and outputs that keep or refuse what they are given. RecordingOut
 * puts each write and flush into a Recording that the caller holds, and text() joins the pieces
 * again when only the whole report matters.
 */
#include "selftest/machine_reports/report_fixtures.hpp"

#include <variant>

namespace machine_reports {

std::string Recording::text() const {
    std::string all;
    for (const std::string& piece : writes)
        all += piece;
    return all;
}

runner::IoResult<void> RecordingOut::write(std::string_view bytes) {
    recording_.writes.emplace_back(bytes);
    // One counter is added per write, so index i of flushes_after_write and of writes speak of the
    // same write.
    recording_.flushes_after_write.push_back(0);
    return {};
}

runner::IoResult<void> RecordingOut::flush() {
    ++recording_.flushes;
    // A flush before the first write has no counter to raise, and back() on an empty vector is
    // undefined, so it shows only in the total.
    if (!recording_.flushes_after_write.empty())
        ++recording_.flushes_after_write.back();
    return {};
}

runner::IoResult<void> BrokenOut::write(std::string_view) {
    return platform::IoError::from_kind(platform::ErrorKind::BrokenPipe);
}

runner::TestDescriptor descriptor(std::string_view name, runner::TestKind kind) {
    runner::TestDescriptor test =
        selftest::test_entry(name, nullptr, kind, {"tests/primer_first_install.cpp", 10, 4});
    test.end_col = 52;
    return test;
}

runner::RunTally tally_of(const std::vector<runner::FinishedTest>& results, bool show_output,
                          std::size_t filtered_out,
                          std::optional<std::chrono::nanoseconds> exec_time) {
    runner::RunTally tally;
    tally.total = results.size();
    tally.filtered_out = filtered_out;
    tally.exec_time = exec_time;
    tally.show_output = show_output;
    for (const runner::FinishedTest& result : results) {
        const runner::TallyEntry entry{result.descriptor, result.captured_output};
        const auto& outcome = result.outcome;
        if (std::holds_alternative<runner::OutcomeOk>(outcome)) {
            ++tally.passed;
            tally.successes.push_back(entry);
        } else if (std::holds_alternative<runner::OutcomeIgnored>(outcome)) {
            ++tally.ignored;
            tally.ignores.push_back(entry);
        } else if (std::holds_alternative<runner::OutcomeBenchmarked>(outcome)) {
            ++tally.measured;
        } else if (std::holds_alternative<runner::OutcomeTimeLimitExceeded>(outcome)) {
            // A timed-out test counts as failed but is listed apart, so failed equals
            // failures.size() plus time_failures.size().
            ++tally.failed;
            tally.time_failures.push_back(entry);
        } else {
            ++tally.failed;
            tally.failures.push_back(entry);
        }
    }
    return tally;
}

// For "a\n\nb" this gives "a", "" and "b". For "a\n" the position reaches the size after one line,
// so the final line feed adds no empty one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace machine_reports
