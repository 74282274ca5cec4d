/*
 * Cuts a NUL-separated block into arguments and rejects the whole block if one is not valid UTF-8.
 */
#include "platform/process/arguments.hpp"

#include "text/utf8.hpp"

namespace platform {

std::optional<std::vector<std::string>> split_nul_terminated_arguments(std::string_view bytes) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string argument(bytes.substr(start, end - start));
        if (!text::is_valid_utf8(argument))
            return std::nullopt;
        arguments.push_back(std::move(argument));
        // Skipping one NUL keeps empty arguments: "a\0\0b\0" gives "a", "" and "b".
        start = end + 1;
    }
    return arguments;
}

}  // namespace platform
