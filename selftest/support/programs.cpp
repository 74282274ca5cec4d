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
        return name;
    }
    return platform::join_path(platform::parent_dir(exe.value()),
                               name + std::string(platform::exe_suffix()));
}

platform::ChildOutput run_program(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<platform::EnvEdit>& env_edits,
                                  const std::string& stdin_bytes,
                                  std::optional<std::chrono::milliseconds> time_limit) {
    platform::ChildCommand command{program, args, env_edits, stdin_bytes};
    command.limits.time = time_limit;
    auto result = platform::run_child(command);
    if (!result.ok()) {
        ADD_FAILURE() << "cannot run " << program << ": "
                      << failure::debug_io_error(result.error());
        return {};
    }
    return std::move(result).value();
}

}  // namespace selftest
