/*
 * Checks the environment and the input bytes against fixed conditions and returns the first
 * mismatch as a message, or nothing when all hold. TAVRIN_HOME comes first because three later
 * variables are compared with its value.
 */
#include "standin/contract.hpp"

#include <array>

#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"
#include "standin/hook_input.hpp"

namespace standin {
namespace {

// Accepts a leading separator or a drive prefix such as "C:/x"; "C:" and "C:x" are refused.
bool is_absolute(std::string_view path) {
    if (!path.empty() && platform::is_path_separator(path.front()))
        return true;
    return path.size() >= 3 && path[1] == ':' && platform::is_path_separator(path[2]);
}

}  // namespace

std::optional<std::string> environment_violation() {
    const auto home = platform::env_var("TAVRIN_HOME");
    if (!home || !is_absolute(*home))
        return "TAVRIN_HOME must hold an absolute path";
    // An unset variable is an empty optional, which never equals the home found above, so absence
    // is reported too.
    for (const char* name : {"CLAUDE_PLUGIN_ROOT", "HOME", "USERPROFILE"}) {
        if (platform::env_var(name) != home)
            return std::string(name) + " must equal TAVRIN_HOME";
    }
    if (platform::env_var("TAVRIN_TRAMPOLINE_GUARD") != "1")
        return "TAVRIN_TRAMPOLINE_GUARD must be 1";
    for (const char* name : {"ZORBEL_SESSION_ID", "ZORBEL_HANDOFF_CHILD", "ZORBEL_SKIP_RESUME"}) {
        if (platform::env_var(name))
            return std::string(name) + " must not be set";
    }
    return std::nullopt;
}

std::optional<std::string> input_violation(std::string_view input) {
    // Tested apart from the parse because JSON allows trailing white space.
    if (!input.empty() && (input.back() == '\n' || input.back() == '\r'))
        return "the input must not end with a line break";
    if (!parse_hook_input(input))
        return "the input must be a JSON object with a string session_id";
    return std::nullopt;
}

}  // namespace standin
