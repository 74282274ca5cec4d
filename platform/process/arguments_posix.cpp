/*
 * Reads the process's arguments from /proc/self/cmdline and leaves the splitting and UTF-8 check
 * to split_nul_terminated_arguments, giving nothing if the file cannot be opened.
 */
#include <fstream>
#include <iterator>

#include "platform/process/arguments.hpp"

namespace platform {

std::optional<std::vector<std::string>> process_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    return split_nul_terminated_arguments(bytes);
}

}  // namespace platform
