// Writes one JUnit document per hostile output into a directory, beside the raw bytes it
// was made from (NAME.xml and NAME.captured), for checking by real XML parsers on the
// host: the Windows build's documents are made under Wine, where host programs cannot be
// started. Each document carries the bytes as the captured output of a failed and of a
// passing test and, where the output allows it, as a test name and a failure message.
// Usage: junit_corpus DIRECTORY

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/filesystem.hpp"
#include "runner/report/junit_report.hpp"
#include "runner/report/reporters.hpp"
#include "selftest/machine_reports/hostile_outputs.hpp"
#include "selftest/machine_reports/report_fixtures.hpp"

namespace {

using machine_reports::descriptor;
using machine_reports::finished;

std::vector<runner::FinishedTest> results_for(const machine_reports::HostileOutput& output) {
    std::vector<runner::FinishedTest> results = {
        finished(descriptor("fails_with_output"), runner::OutcomeFailed{}, output.bytes),
        finished(descriptor("passes_with_output"), runner::OutcomeOk{}, output.bytes),
    };
    if (output.in_attributes)
        results.push_back(
            finished(descriptor(output.bytes), runner::OutcomeFailedWithMessage{output.bytes}));
    return results;
}

bool write_document(const std::string& dir, const machine_reports::HostileOutput& output) {
    const std::vector<runner::FinishedTest> results = results_for(output);
    const runner::RunTally tally = machine_reports::tally_of(results, /*show_output=*/true);
    machine_reports::Recording recording;
    const auto report =
        runner::make_junit_reporter(std::make_unique<machine_reports::RecordingOut>(recording));
    if (!report->begin_run(results.size(), std::nullopt).ok())
        return false;
    for (const auto& result : results)
        if (!report->test_finished(result, tally).ok())
            return false;
    if (!report->end_run(tally).ok())
        return false;
    const std::string stem = platform::join_path(dir, output.name);
    return platform::write_file(stem + ".captured", output.bytes).ok() &&
           platform::write_file(stem + ".xml", recording.text()).ok();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: junit_corpus DIRECTORY\n";
        return 2;
    }
    for (const auto& output : machine_reports::hostile_outputs()) {
        if (!write_document(argv[1], output)) {
            std::cerr << "junit_corpus: cannot write " << output.name << "\n";
            return 1;
        }
    }
    return 0;
}
