#pragma once
// Running the project's built programs from its own tests.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/child/run_child.hpp"

namespace selftest {

// Path of a program built into the same bin directory as the running test executable
// (name without suffix; the platform's suffix is added).
std::string built_program(const std::string& name);

// Runs a program to completion, or until `time_limit` passes; fails the current test (and
// returns an empty result) when it cannot be started. GITHUB_ACTIONS, GITHUB_WORKSPACE and
// GITHUB_STEP_SUMMARY are unset unless `env_edits` sets them.
platform::ChildOutput run_program(
    const std::string& program, const std::vector<std::string>& args,
    const std::vector<platform::EnvEdit>& env_edits = {}, const std::string& stdin_bytes = {},
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

}  // namespace selftest
