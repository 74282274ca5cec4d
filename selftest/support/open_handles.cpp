/*
 * Asks the system how much the process holds open: GetProcessHandleCount on Windows, a walk over
 * the entries of /proc/self/fd elsewhere.
 */
#include "selftest/support/open_handles.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace selftest {

std::optional<std::size_t> open_handle_count() {
#ifdef _WIN32
    DWORD count = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &count))
        return std::nullopt;
    return count;
#else
    std::error_code error;
    std::size_t count = 0;
    // The walk's own descriptor for the directory is listed too, so only differences between
    // counts are exact.
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error))
        ++count;
    if (error)
        return std::nullopt;
    return count;
#endif
}

}  // namespace selftest
