#pragma once
// Running `zorbel hook-check` the way the host does; its answer envelope is read by
// tests/envelope_search.hpp.

#include <cstddef>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/child/run_child.hpp"
#include "tests/envelope_search.hpp"
#include "tests/tool_limits.hpp"

namespace suite {

// What one run of the tool left behind.
struct HookOutput {
    platform::ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// Where the tool is and what starts it: the program, then its leading arguments (a
// per-target runner and its arguments put the tool's path last among them).
struct ToolInvocation {
    std::string program;
    std::vector<std::string> leading_args;
};

// The words of BUILD_TARGET_RUNNER: split at each space, so two spaces in a row make an
// empty word; never none.
std::vector<std::string> runner_words(std::string_view runner);

// Finds the tool through BUILD_EXE_zorbel or beside the running executable, and applies
// BUILD_TARGET_RUNNER. The tool's path always has a directory part, so exactly the checked
// file starts; only a bare runner name is searched for on PATH. A missing tool fails the
// test at `where`.
ToolInvocation locate_tool(std::source_location where = std::source_location::current());

// The child command for one run: "hook-check", the fixed environment edits for `home`,
// then `extra_env` in order, and `stdin_text` as its input.
platform::ChildCommand hook_check_command(const ToolInvocation& tool, const std::string& home,
                                          std::string_view stdin_text, const EnvPairs& extra_env);

// Runs `zorbel hook-check` to completion within the tool's time and output limits
// (tests/tool_limits.hpp). A tool that cannot be found or started, or that passes a limit,
// fails the test at `where`; the tool and everything it started have then been ended.
HookOutput run_hook_check(const std::string& home, std::string_view stdin_text,
                          const EnvPairs& extra_env,
                          std::source_location where = std::source_location::current());

}  // namespace suite
