/*
 * Reads, changes and lists this process's environment variables through the wide Windows calls,
 * taking and returning UTF-8. The functions that take a name check it first, convert it to UTF-16
 * and then take environment_lock(), which they share with env_snapshot so that one call does not
 * see another's change half done. A refused name reads as unset in the two readers, but is an
 * InvalidInput error in the two writers.
 */
#include <windows.h>

#include <string>

#include "platform/process/environment.hpp"
#include "platform/process/environment_lock.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

// The wide text is passed on as a C string, so a NUL inside a name would cut it short and reach a
// different variable. A leading '=' is refused too, so per-drive names such as "=C:" that
// env_snapshot lists cannot be looked up or changed here.
bool is_valid_name(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

IoError invalid_name(std::string_view name) {
    return IoError::with_message(ErrorKind::InvalidInput, "invalid environment variable name: " +
                                                              text::decode_utf8_lossy(name));
}

// Frees the block GetEnvironmentStringsW returned.
struct EnvironmentBlock {
    wchar_t* block = GetEnvironmentStringsW();
    ~EnvironmentBlock() {
        if (block != nullptr)
            FreeEnvironmentStringsW(block);
    }
};

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
    if (!is_valid_name(name))
        return std::nullopt;
    const std::wstring key = utf8_to_utf16(name);
    std::lock_guard guard(environment_lock());
    std::wstring value(64, L'\0');
    for (;;) {
        // A variable set to the empty text also gives length 0, and the call need not reset the
        // error code then. Without this line, a leftover ERROR_ENVVAR_NOT_FOUND would make it look
        // unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();  // set to the empty text
        }
        // On success the length leaves out the terminator, so it is below the buffer size. A value
        // of 64 characters does not fit at first: the call returns 65, the buffer grows to 65, and
        // the second pass returns 64. The loop repeats for as long as the value has outgrown the
        // buffer.
        if (length < value.size()) {
            value.resize(length);
            return utf16_to_utf8(value);
        }
        value.resize(length);  // the size needed, terminator included
    }
}

bool env_var_not_empty(std::string_view name) {
    if (!is_valid_name(name))
        return false;
    const std::wstring key = utf8_to_utf16(name);
    std::lock_guard guard(environment_lock());
    // 0 when unset or empty; otherwise the characters copied, or the size needed when the
    // value does not fit.
    wchar_t start[2] = {};
    // One character and its terminator fit, so "a" gives 1, while "abc" gives 4, the size needed.
    // Either way the value is never fetched in full.
    return GetEnvironmentVariableW(key.c_str(), start, 2) != 0;
}

IoResult<void> set_env_var(std::string_view name, std::string_view value) {
    if (!is_valid_name(name))
        return invalid_name(name);
    if (value.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput,
                                     "environment variable value contains a NUL byte");
    const std::wstring key = utf8_to_utf16(name);
    const std::wstring text = utf8_to_utf16(value);
    std::lock_guard guard(environment_lock());
    // An empty value still passes a non-null pointer, which sets the variable to the empty text;
    // only a null pointer removes it.
    if (!SetEnvironmentVariableW(key.c_str(), text.c_str()))
        return IoError::last_os_error();
    return {};
}

IoResult<void> remove_env_var(std::string_view name) {
    if (!is_valid_name(name))
        return invalid_name(name);
    const std::wstring key = utf8_to_utf16(name);
    std::lock_guard guard(environment_lock());
    // Removing a variable that does not exist counts as success, so the call can be repeated.
    if (!SetEnvironmentVariableW(key.c_str(), nullptr) && GetLastError() != ERROR_ENVVAR_NOT_FOUND)
        return IoError::last_os_error();
    return {};
}

std::vector<std::pair<std::string, std::string>> env_snapshot() {
    std::vector<std::pair<std::string, std::string>> variables;
    std::lock_guard guard(environment_lock());
    // Declared after the guard, so the block is freed before the lock is released.
    EnvironmentBlock environment;
    if (environment.block == nullptr)
        return variables;
    // The block is a run of NUL-terminated entries closed by an empty one. The step to the next
    // entry comes before the split, so an entry skipped for having no '=' cannot stall the loop.
    for (const wchar_t* entry = environment.block; *entry != L'\0';) {
        const std::wstring_view line(entry);
        entry += line.size() + 1;
        // Entries such as "=C:=C:\dir" keep their leading '=' in the name.
        const std::size_t split = line.find(L'=', 1);
        if (split == std::wstring_view::npos)
            continue;
        variables.emplace_back(utf16_to_utf8_lossy(line.substr(0, split)),
                               utf16_to_utf8_lossy(line.substr(split + 1)));
    }
    return variables;
}

}  // namespace platform
