#include <windows.h>

#include "platform/process/arguments.hpp"
#include "platform/process/command_line.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {

// Split here rather than by CommandLineToArgvW: that would bring in SHELL32, and with it
// USER32, and a console process that has USER32 loaded is not sent logoff and shutdown
// events.
std::optional<std::vector<std::string>> process_arguments() {
    std::vector<std::string> arguments;
    for (const std::wstring& wide : split_command_line(std::wstring_view(::GetCommandLineW()))) {
        auto argument = utf16_to_utf8(wide);
        if (!argument)
            return std::nullopt;
        arguments.push_back(std::move(*argument));
    }
    return arguments;
}

}  // namespace platform
