#include <windows.h>

#include "platform/child/detached_process.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {

IoResult<void> start_detached(const std::string& program, const std::string& argument) {
    const std::wstring path = utf8_to_utf16(program);
    std::wstring line = L"\"" + path + L"\" " + utf8_to_utf16(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // The standard handles this process inherited are inheritable, so the new process holds
    // the same pipes.
    if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &info))
        return IoError::last_os_error();
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return {};
}

}  // namespace platform
