#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The process's arguments as UTF-8 texts, the program name first, read from the system
// (/proc/self/cmdline on Linux, the wide-character command line on Windows). Nothing when
// an argument is not valid Unicode.
std::optional<std::vector<std::string>> process_arguments();

// The arguments in the form /proc/self/cmdline gives them: each ended by a NUL (the last
// end may be missing). Nothing when an argument is not valid UTF-8.
std::optional<std::vector<std::string>> split_nul_terminated_arguments(std::string_view bytes);

}  // namespace platform
