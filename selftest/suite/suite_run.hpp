#pragma once
// Runs the built suite executable as a user would, with its own empty temporary directory,
// and turns its report into a stable text for golden comparison.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/child/run_child.hpp"

namespace selftest {

struct SuiteRun {
    platform::ChildOutput output;
    // Entries the run left in its temporary directory (should be none).
    std::vector<std::string> leftovers;
};

// `program` defaults to the suite beside this test executable. With an `engine_deadline`
// the suite is ended when it passes it, as a test driver ends a test that timed out (the
// output's ending then says TimeLimit).
SuiteRun run_suite(const std::vector<std::string>& args, std::vector<platform::EnvEdit> env_edits,
                   std::string program = {},
                   std::optional<std::chrono::milliseconds> engine_deadline = std::nullopt);

// The names of the suite's tests, in the order of its table, as its listing gives them.
std::vector<std::string> listed_tests();

// The report with what varies from run to run made fixed: thread ids, the run time, the
// order in which parallel tests completed, and the once-per-process backtrace note (which
// lands on whichever failure was reported first); the source file's separator is '/'.
std::string normalise_report(const std::string& report);

// The normalised report, the exit status and anything on standard error, as one text.
std::string describe_run(const SuiteRun& run);

}  // namespace selftest
