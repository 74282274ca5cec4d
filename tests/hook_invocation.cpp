#include "tests/hook_invocation.hpp"
#include "tests/failure_artefacts.hpp"

#include <fmt/format.h>

#include "failure/assertion.hpp"
#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"
#include "tests/home_fixture.hpp"
#include "tests/tool_limits.hpp"

namespace suite {
namespace {

constexpr std::string_view TOOL_NAME = "zorbel";
constexpr std::string_view EXE_VARIABLE_PREFIX = "BUILD_EXE_";
constexpr const char* RUNNER_VARIABLE = "BUILD_TARGET_RUNNER";
// Spelled out whole, so that every variable the suite reads is named where it is read.
constexpr std::string_view TOOL_VARIABLE = "BUILD_EXE_zorbel";
static_assert(TOOL_VARIABLE.starts_with(EXE_VARIABLE_PREFIX) &&
              TOOL_VARIABLE.substr(EXE_VARIABLE_PREFIX.size()) == TOOL_NAME);

[[noreturn]] void fail_at(std::string message, const std::source_location& where) {
    failure::raise_failure(std::move(message), failure::SourceLocation::from(where));
}

// The message for a tool that neither the build nor the executable's folder provides,
// naming the programs the build did publish so a misspelt name is easy to spot.
std::string unset_variable_message() {
    std::vector<std::string> published;
    for (const auto& [name, value] : platform::env_snapshot()) {
        if (name.size() > EXE_VARIABLE_PREFIX.size() && name.starts_with(EXE_VARIABLE_PREFIX))
            published.push_back(fmt::format("\"{}\"", name.substr(EXE_VARIABLE_PREFIX.size())));
    }
    if (published.empty()) {
        return fmt::format(
            "`{0}` is unset\nhelp: if this is running within a unit test, move it to an "
            "integration test to gain access to `{0}`",
            TOOL_VARIABLE);
    }
    return fmt::format("`{}` is unset\nhelp: available binary names are {}", TOOL_VARIABLE,
                       fmt::join(published, ", "));
}

std::optional<std::string> tool_beside_executable() {
    auto exe = platform::current_exe_path();
    if (!exe.ok())
        return std::nullopt;
    std::string dir = platform::parent_dir(exe.value());
    // Test executables of some builds live one level down, in "deps".
    if (platform::file_name(dir) == "deps")
        dir = platform::parent_dir(dir);
    std::string candidate =
        platform::join_path(dir, std::string(TOOL_NAME) + std::string(platform::exe_suffix()));
    if (!platform::path_exists(candidate))
        return std::nullopt;
    return candidate;
}

// A path without a directory part would be looked up on PATH when started, and could start
// another program than the one just checked; "./zorbel" names exactly the checked file.
std::string explicit_path(const std::string& path) {
    return platform::has_directory_part(path)
               ? path
               : std::string(".") + platform::path_separator() + path;
}

}  // namespace

std::vector<std::string> runner_words(std::string_view runner) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = runner.find(' ', start);
        words.emplace_back(runner.substr(start, space - start));
        if (space == std::string_view::npos)
            return words;
        start = space + 1;
    }
}

ToolInvocation locate_tool(std::source_location where) {
    std::string path;
    if (auto published = platform::env_var(TOOL_VARIABLE)) {
        path = *published;
    } else if (auto beside = tool_beside_executable()) {
        path = *beside;
    } else {
        fail_at(unset_variable_message(), where);
    }
    if (!platform::is_regular_file(path)) {
        fail_at(fmt::format(
                    "zorbel binary must be built: {}",
                    failure::debug_record("ToolNotFound", {{"path", failure::debug_text(path)}})),
                where);
    }
    path = explicit_path(path);
    auto runner = platform::env_var(RUNNER_VARIABLE);
    if (!runner)
        return {path, {}};
    std::vector<std::string> pieces = runner_words(*runner);
    ToolInvocation invocation{pieces.front(), {pieces.begin() + 1, pieces.end()}};
    invocation.leading_args.push_back(path);
    return invocation;
}

platform::ChildCommand hook_check_command(const ToolInvocation& tool, const std::string& home,
                                          std::string_view stdin_text, const EnvPairs& extra_env) {
    platform::ChildCommand command;
    command.program = tool.program;
    command.args = tool.leading_args;
    command.args.push_back("hook-check");
    for (const char* name : {"TAVRIN_HOME", "CLAUDE_PLUGIN_ROOT", "HOME", "USERPROFILE"})
        command.env_edits.push_back({name, home});
    command.env_edits.push_back({"TAVRIN_OVERRIDE_PKG_VERSION", OVERRIDE_VERSION});
    command.env_edits.push_back({"TAVRIN_TRAMPOLINE_GUARD", "1"});
    for (const char* name :
         {"ZORBEL_ECHO_COMMUNE", "ZORBEL_SESSION_ID", "ZORBEL_HANDOFF_CHILD", "ZORBEL_SKIP_RESUME"})
        command.env_edits.push_back({name, std::nullopt});
    for (const auto& [name, value] : extra_env)
        command.env_edits.push_back({name, value});
    command.stdin_bytes = std::string(stdin_text);
    command.limits.output_bytes_per_stream = TOOL_OUTPUT_LIMIT;
    return command;
}

HookOutput run_hook_check(const std::string& home, std::string_view stdin_text,
                          const EnvPairs& extra_env, std::source_location where) {
    // Whatever a run of the tool leaves running comes back to the suite and ends with that
    // run; the tests run one at a time, so an orphan is always the current run's.
    platform::adopt_orphans();
    const ToolInvocation tool = locate_tool(where);
    platform::ChildCommand command = hook_check_command(tool, home, stdin_text, extra_env);
    const ToolTimeout timeout = tool_timeout();
    if (!timeout.ok())
        fail_at(*timeout.rejection, where);
    command.limits.time = timeout.limit();
    auto result = platform::run_child(command);
    if (!result.ok()) {
        // TimedOut: it ran, but did not end once killed.
        const bool ran = result.error().kind() == platform::ErrorKind::TimedOut;
        fail_at(fmt::format("zorbel hook-check subprocess {}: {}",
                            ran ? "did not end" : "failed to spawn",
                            failure::debug_io_error(result.error())),
                where);
    }
    platform::ChildOutput& child = result.value();
    FailureArtefacts::record_tool_run(child.stdout_bytes, child.stderr_bytes);
    if (child.ending != platform::ChildEnding::Exited)
        fail_at(cut_short_message(child, timeout), where);
    return {child.status, std::move(child.stdout_bytes), std::move(child.stderr_bytes)};
}

}  // namespace suite
