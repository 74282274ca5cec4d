#pragma once
// What a run on GitHub Actions writes beside its report: an annotation per failed (or slow)
// test, and its section of the job summary.

#include <memory>
#include <optional>
#include <string>

#include "runner/github_actions/actions_environment.hpp"
#include "runner/options/settings.hpp"
#include "runner/report/reporters.hpp"
#include "runner/terminal/report_output.hpp"

namespace runner::github_actions {

struct ActionsRun {
    ActionsEnvironment environment;
    std::optional<TimeOptions> time_options;
    std::string summary_title;
};

// The summary's title for this run: the program's name, and the shard when it is one.
std::string summary_title(const RunSettings& settings);

// `inner` sees every call first and gives the verdict. After each finished test its
// annotation goes to `commands` (standard error, where no report document is); after the
// run, the summary section is appended to the step's summary file when there is one (a file
// that cannot be written is a warning, not a failure of the run).
std::unique_ptr<Reporter> make_actions_reporter(std::unique_ptr<Reporter> inner, ActionsRun run,
                                                std::unique_ptr<ByteSink> commands);

// Standard error, for the workflow commands.
std::unique_ptr<ByteSink> make_stderr_sink();

}  // namespace runner::github_actions
