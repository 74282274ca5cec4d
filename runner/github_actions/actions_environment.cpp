#include "runner/github_actions/actions_environment.hpp"

#include "platform/process/environment.hpp"

namespace runner::github_actions {
namespace {

std::optional<std::string> non_empty_var(std::string_view name) {
    std::optional<std::string> value = platform::env_var(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<ActionsEnvironment> read_actions_environment() {
    if (platform::env_var("GITHUB_ACTIONS") != "true")
        return std::nullopt;
    return ActionsEnvironment{non_empty_var("GITHUB_WORKSPACE"),
                              non_empty_var("GITHUB_STEP_SUMMARY")};
}

}  // namespace runner::github_actions
