#include <windows.h>

#include <string>

#include "platform/stdio/terminal.hpp"

namespace platform {
namespace {

// The name of the pipe behind a handle, as ASCII (pty pipe names are plain ASCII; other
// characters become '?', which no pty name contains).
std::string pipe_name(HANDLE handle) {
    // FILE_NAME_INFO holds a length and the name in wide characters, not terminated.
    constexpr DWORD BUFFER_BYTES = sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR);
    alignas(FILE_NAME_INFO) unsigned char buffer[BUFFER_BYTES] = {};
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer, BUFFER_BYTES))
        return {};
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
    const std::size_t max_chars =
        (BUFFER_BYTES - offsetof(FILE_NAME_INFO, FileName)) / sizeof(WCHAR);
    std::size_t chars = info->FileNameLength / sizeof(WCHAR);
    if (chars > max_chars)
        chars = max_chars;
    std::string name;
    name.reserve(chars);
    for (std::size_t i = 0; i < chars; ++i) {
        const WCHAR c = info->FileName[i];
        name += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return name;
}

}  // namespace

bool stdout_is_terminal() {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode))
        return true;
    if (GetFileType(handle) != FILE_TYPE_PIPE)
        return false;
    return is_msys_pty_pipe_name(pipe_name(handle));
}

std::optional<unsigned short> console_text_attributes() {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !GetConsoleScreenBufferInfo(handle, &info)) {
        return std::nullopt;
    }
    return info.wAttributes;
}

void set_console_text_attribute(unsigned short attribute) {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    (void)SetConsoleTextAttribute(handle, attribute);
}

bool console_colors_are_attributes() {
    return true;
}

}  // namespace platform
