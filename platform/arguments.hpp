#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The process's arguments as UTF-8 texts, the program name first (on Windows read from the
// wide-character command line). Nothing when an argument is not valid Unicode.
std::optional<std::vector<std::string>> process_arguments(int argc, char** argv);

}  // namespace platform
