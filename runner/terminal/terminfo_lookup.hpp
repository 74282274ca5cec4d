#pragma once
// Finding the compiled description of the terminal TERM names.

#include <optional>
#include <string>
#include <vector>

#include "runner/terminal/terminfo.hpp"

namespace runner {

// The environment values the lookup reads.
struct TerminfoEnvironment {
    std::optional<std::string> term = std::nullopt;
    std::optional<std::string> terminfo = std::nullopt;
    std::optional<std::string> terminfo_dirs = std::nullopt;
    std::optional<std::string> home = std::nullopt;
    std::optional<std::string> msyscon = std::nullopt;

    static TerminfoEnvironment from_process();
};

// The directories searched, in order.
std::vector<std::string> terminfo_search_dirs(const TerminfoEnvironment& env);

// The description for env.term: the first readable, well-formed file in the search
// directories, else (TERM set but not found) the built-in mintty description when MSYSCON
// is "mintty.exe". Nothing without TERM.
std::optional<TermInfo> find_terminal_description(const TerminfoEnvironment& env);

}  // namespace runner
