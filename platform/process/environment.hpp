#pragma once
// The process environment. Every access goes through one process-wide lock, so reads by
// the runner and the changes a test makes under its own lock never race.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/io_error.hpp"

namespace platform {

// The variable's value as UTF-8; nothing when unset or when the value is not valid
// Unicode (on Windows the environment is read in its wide-character form).
std::optional<std::string> env_var(std::string_view name);

// True when the variable is set to a value that is not empty, whatever the value (also
// one that is not valid Unicode).
bool env_var_not_empty(std::string_view name);

// Sets or removes a variable of the running process. Fails only when the platform refuses
// (for example a name containing '=' or NUL).
IoResult<void> set_env_var(std::string_view name, std::string_view value);
IoResult<void> remove_env_var(std::string_view name);

// All variables in the order the environment lists them, names and values decoded lossily.
std::vector<std::pair<std::string, std::string>> env_snapshot();

}  // namespace platform
