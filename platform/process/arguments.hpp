#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The process's arguments as UTF-8 texts, the program name first, read from the system
// (/proc/self/cmdline on Linux, the wide-character command line on Windows). Nothing when
// an argument is not valid Unicode.
std::optional<std::vector<std::string>> process_arguments();

}  // namespace platform
