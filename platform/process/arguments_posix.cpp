#include <fstream>
#include <iterator>

#include "platform/process/arguments.hpp"
#include "text/utf8.hpp"

namespace platform {

std::optional<std::vector<std::string>> process_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string argument = bytes.substr(start, end - start);
        if (!text::is_valid_utf8(argument))
            return std::nullopt;
        arguments.push_back(std::move(argument));
        start = end + 1;
    }
    return arguments;
}

}  // namespace platform
