/*
 * Finds and runs the project's built programs for the tests. built_program looks beside the
 * running executable, and run_program gives a path, arguments and environment edits to
 * platform::run_child. Errors in either are recorded with ADD_FAILURE, which does not stop the
 * test, so both still return a value the caller can go on with.
 */
#include "selftest/support/programs.hpp"

#include <gtest/gtest.h>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"

namespace selftest {

std::string built_program(const std::string& name) {
    auto exe = platform::current_exe_path();
    if (!exe.ok()) {
        ADD_FAILURE() << "cannot find the running executable: "
                      << failure::debug_io_error(exe.error());
        // The bare name is only a placeholder result; the test has already failed by now.
        return name;
    }
    return platform::join_path(platform::parent_dir(exe.value()),
                               name + std::string(platform::exe_suffix()));
}

platform::ChildOutput run_program(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<platform::EnvEdit>& env_edits,
                                  const std::string& stdin_bytes,
                                  std::optional<std::chrono::milliseconds> time_limit) {
    // A run of these tests on GitHub Actions must not turn on what the programs do there:
    // the tests that want it set the variables themselves, after these.
    std::vector<platform::EnvEdit> edits = {{"GITHUB_ACTIONS", std::nullopt},
                                            {"GITHUB_WORKSPACE", std::nullopt},
                                            {"GITHUB_STEP_SUMMARY", std::nullopt}};
    edits.insert(edits.end(), env_edits.begin(), env_edits.end());
    platform::ChildCommand command{program, args, std::move(edits), stdin_bytes};
    command.limits.time = time_limit;
    auto result = platform::run_child(command);
    if (!result.ok()) {
        ADD_FAILURE() << "cannot run " << program << ": "
                      << failure::debug_io_error(result.error());
        // Checks the caller makes on this empty output still run and may add failures of their
        // own.
        return {};
    }
    // Called on an rvalue so that the captured output can be moved out.
    return std::move(result).value();
}

}  // namespace selftest
