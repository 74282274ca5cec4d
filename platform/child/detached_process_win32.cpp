#include <windows.h>

#include "platform/child/detached_process.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {

IoResult<std::uint64_t> start_detached(const std::string& program, const std::string& argument,
                                       const DetachedOptions& options) {
    const std::wstring path = utf8_to_utf16(program);
    std::wstring line = L"\"" + path + L"\" " + utf8_to_utf16(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The standard handles this process inherited are inheritable, so the new process holds
    // the same pipes when it shares them; without them it gets none.
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (options.shares_standard_streams) {
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    }
    const DWORD flags = options.own_session ? CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS : 0;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr,
                          options.shares_standard_streams, flags, nullptr, nullptr, &startup,
                          &info))
        return IoError::last_os_error();
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<std::uint64_t>(info.dwProcessId);
}

}  // namespace platform
