/*
 * Writes to and reads from the process's standard handles directly, past the C runtime's buffers.
 * Both writers go through write_all, which sends text to a console as UTF-16 and passes bytes
 * unchanged to a file or pipe. Each write may take only part of what it is given, so the loops
 * drop what was accepted and go on with the rest.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "platform/stdio/stdio.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

// A console takes UTF-16 text; a UTF-8 byte stream written to it would show in the
// console's code page instead.
IoResult<void> write_console(HANDLE handle, std::string_view bytes) {
    const std::wstring wide = utf8_to_utf16(bytes);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
        // Long text goes out in pieces of at most 8192 UTF-16 units: 20000 units take three calls,
        // of 8192, 8192 and 3616, if each is accepted whole.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
        DWORD written = 0;
        if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr))
            return IoError::last_os_error();
        // A call that succeeds without taking anything would otherwise repeat forever.
        if (written == 0)
            return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        rest.remove_prefix(written);
    }
    return {};
}

IoResult<void> write_all(DWORD which, std::string_view bytes) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE)
        return IoError::last_os_error();
    // A process without this stream gets a null handle, which sets no error code, so the error is
    // made here.
    if (handle == nullptr)
        return IoError::with_message(ErrorKind::NotFound, "no standard stream handle");
    DWORD mode = 0;
    // This call succeeds only for a console handle, which makes it the test for one; the mode
    // itself is not used.
    if (GetConsoleMode(handle, &mode))
        return write_console(handle, bytes);
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so the size is capped before the cast; a view of exactly
        // 4 GiB would otherwise become a count of 0.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr))
            return IoError::last_os_error();
        if (written == 0)
            return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace

IoResult<void> write_stdout(std::string_view bytes) {
    return write_all(STD_OUTPUT_HANDLE, bytes);
}

IoResult<void> write_stderr(std::string_view bytes) {
    return write_all(STD_ERROR_HANDLE, bytes);
}

// Writes to a closed pipe already fail with an error on Windows.
void ignore_broken_pipe_signal() {}

void use_binary_standard_streams() {
    // Text still buffered was written under the old mode, so it is sent out before the mode
    // changes.
    std::fflush(stdout);
    std::fflush(stderr);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

IoResult<std::string> read_stdin_to_end() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    // A process without standard input reads as empty input, not as an error.
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(input, buffer, sizeof buffer, &got, nullptr)) {
            // The writer closing its end of the pipe is the normal end of input.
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
