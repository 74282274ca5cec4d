/*
 * Gathers GitHub Actions paths from the environment, or nothing outside such a run.
 */
#include "runner/github_actions/actions_environment.hpp"

#include "platform/process/environment.hpp"
#include "runner/protocol/test_protocol.hpp"

namespace runner::github_actions {

std::optional<ActionsEnvironment> read_actions_environment() {
    // An unset variable also compares unequal, so it gives nothing too.
    if (platform::env_var("GITHUB_ACTIONS") != "true")
        return std::nullopt;
    return ActionsEnvironment{non_empty_var("GITHUB_WORKSPACE"),
                              non_empty_var("GITHUB_STEP_SUMMARY")};
}

}  // namespace runner::github_actions
