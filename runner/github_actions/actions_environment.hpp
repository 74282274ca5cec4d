#pragma once
// What a run on GitHub Actions reads from the runner's environment.

#include <optional>
#include <string>

namespace runner::github_actions {

struct ActionsEnvironment {
    std::optional<std::string> workspace;     // GITHUB_WORKSPACE: the repository's checkout
    std::optional<std::string> step_summary;  // GITHUB_STEP_SUMMARY: the step's Markdown file
};

// Present only when GITHUB_ACTIONS is exactly "true"; an empty variable counts as unset.
std::optional<ActionsEnvironment> read_actions_environment();

}  // namespace runner::github_actions
