/*
 * Reads standard input to its end as raw bytes; signal names are always empty here.
 */
#include <windows.h>

#include "platform/child/run_child.hpp"

namespace platform {

std::string signal_name(int) {
    return {};
}

IoResult<std::string> read_stdin_to_end() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        // When the writing end of a pipe closes, ReadFile fails instead of returning zero bytes,
        // so that error is the normal end of input.
        if (!::ReadFile(input, buffer, sizeof buffer, &got, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE)
                return bytes;
            return IoError::last_os_error();
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

}  // namespace platform
