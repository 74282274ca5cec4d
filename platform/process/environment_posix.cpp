/*
 * Reads and changes the process environment through the C library, holding the shared environment
 * lock around each access. Names are checked before the lock is taken: a bad one reads as unset
 * but makes a change fail with InvalidInput. Values leave as copies, so callers keep no pointer
 * into the environment after the lock is released.
 */
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/process/environment.hpp"
#include "platform/process/environment_lock.hpp"
#include "text/utf8.hpp"

extern char** environ;

namespace platform {
namespace {

bool is_valid_name(std::string_view name) {
    // A NUL would cut the name short in the C calls, and '=' would end it early in the stored
    // entry.
    return !name.empty() && name.find('=') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

IoError invalid_name(std::string_view name) {
    return IoError::with_message(ErrorKind::InvalidInput, "invalid environment variable name: " +
                                                              text::decode_utf8_lossy(name));
}

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
    if (!is_valid_name(name))
        return std::nullopt;
    // A string_view need not end in a NUL, which getenv requires.
    const std::string key(name);
    std::lock_guard guard(environment_lock());
    const char* value = std::getenv(key.c_str());
    if (value == nullptr || !text::is_valid_utf8(value))
        return std::nullopt;
    // The copy is made while the lock is held, as a later change may invalidate the pointer from
    // getenv.
    return std::string(value);
}

bool env_var_not_empty(std::string_view name) {
    if (!is_valid_name(name))
        return false;
    const std::string key(name);
    std::lock_guard guard(environment_lock());
    const char* value = std::getenv(key.c_str());
    return value != nullptr && *value != '\0';
}

IoResult<void> set_env_var(std::string_view name, std::string_view value) {
    if (!is_valid_name(name))
        return invalid_name(name);
    if (value.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput,
                                     "environment variable value contains a NUL byte");
    const std::string key(name);
    const std::string text(value);
    std::lock_guard guard(environment_lock());
    // The 1 lets setenv replace an existing value.
    if (setenv(key.c_str(), text.c_str(), 1) != 0)
        return IoError::last_os_error();
    return {};
}

IoResult<void> remove_env_var(std::string_view name) {
    if (!is_valid_name(name))
        return invalid_name(name);
    const std::string key(name);
    std::lock_guard guard(environment_lock());
    // Removing a variable that is not set succeeds.
    if (unsetenv(key.c_str()) != 0)
        return IoError::last_os_error();
    return {};
}

std::vector<std::pair<std::string, std::string>> env_snapshot() {
    std::vector<std::pair<std::string, std::string>> variables;
    // Held for the whole walk, since a change could move the array or its entries.
    std::lock_guard guard(environment_lock());
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view line(*entry);
        // A leading '=' belongs to the name (some shells export such entries).
        const std::size_t split = line.find('=', 1);
        if (split == std::string_view::npos)
            continue;
        // Only the first separator splits: "A=b=c" gives the name "A" and the value "b=c".
        variables.emplace_back(text::decode_utf8_lossy(line.substr(0, split)),
                               text::decode_utf8_lossy(line.substr(split + 1)));
    }
    return variables;
}

}  // namespace platform
