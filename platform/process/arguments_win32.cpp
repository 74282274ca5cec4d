#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "platform/process/arguments.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

// Frees the array CommandLineToArgvW returned.
struct ArgumentArray {
    int count = 0;
    wchar_t** items = CommandLineToArgvW(GetCommandLineW(), &count);
    ~ArgumentArray() {
        if (items != nullptr)
            LocalFree(items);
    }
};

}  // namespace

std::optional<std::vector<std::string>> process_arguments() {
    ArgumentArray array;
    if (array.items == nullptr)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (int i = 0; i < array.count; ++i) {
        auto argument = utf16_to_utf8(array.items[i]);
        if (!argument)
            return std::nullopt;
        arguments.push_back(std::move(*argument));
    }
    return arguments;
}

}  // namespace platform
