/*
 * Finds the description of the terminal named by TERM. TerminfoEnvironment::from_process captures
 * the variables once, and the search works from that copy, so it can also run on values set by
 * hand. terminfo_search_dirs turns them into an ordered directory list, and
 * find_terminal_description returns the first file there that reads and parses. Failing that,
 * mintty gets the built-in description and other terminals get nothing.
 */
#include "runner/terminal/terminfo_lookup.hpp"

#include <fmt/format.h>

#include "platform/files/filesystem.hpp"
#include "platform/os.hpp"
#include "platform/process/environment.hpp"

namespace runner {
namespace {

constexpr const char* DEFAULT_DIR = "/usr/share/terminfo";

// A name that could step out of the description directories is never looked up.
bool is_safe_terminal_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// On Windows an entry may begin with a drive (C:\terminfo); that colon does not end it.
std::size_t drive_prefix_length(const std::string& list, std::size_t start) {
    // The length test also guards the reads at start + 1 and start + 2 below.
    if (!platform::is_windows() || start + 2 >= list.size())
        return 0;
    const char letter = list[start];
    const bool is_letter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
    const bool drive =
        is_letter && list[start + 1] == ':' && (list[start + 2] == '\\' || list[start + 2] == '/');
    return drive ? 2 : 0;
}

// Compiled descriptions are a few KiB; the extended format caps an entry at 32 KiB. Twice
// that keeps every real description and refuses a huge file before a byte of it is read.
constexpr std::size_t MAX_DESCRIPTION_BYTES = 64 * 1024;

std::optional<TermInfo> read_description(const std::string& path) {
    auto bytes = platform::read_regular_file(path, MAX_DESCRIPTION_BYTES);
    // A file that cannot be read counts the same as one that does not parse, so the search goes on
    // to the next candidate.
    if (!bytes.ok())
        return std::nullopt;
    return parse_terminfo(bytes.value());
}

}  // namespace

TerminfoEnvironment TerminfoEnvironment::from_process() {
    TerminfoEnvironment env;
    env.term = platform::env_var("TERM");
    env.terminfo = platform::env_var("TERMINFO");
    env.terminfo_dirs = platform::env_var("TERMINFO_DIRS");
    env.home = platform::env_var("HOME");
    if (!env.home)
        env.home = platform::env_var("USERPROFILE");
    env.msyscon = platform::env_var("MSYSCON");
    return env;
}

std::vector<std::string> terminfo_search_dirs(const TerminfoEnvironment& env) {
    std::vector<std::string> dirs;
    if (env.terminfo)
        dirs.push_back(*env.terminfo);
    // When set, this list replaces both the home directory and the standard ones; TERMINFO still
    // comes first.
    if (env.terminfo_dirs) {
        const std::string& list = *env.terminfo_dirs;
        std::size_t start = 0;
        while (true) {
            // On Windows, "C:\a:D:\b" is searched from index 2, so the colon at 4 ends the entry
            // "C:\a" and the next one starts at 5.
            const std::size_t colon = list.find(':', start + drive_prefix_length(list, start));
            const std::string entry =
                list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            // An empty entry stands for the default directory: "/a::/b" gives /a, DEFAULT_DIR and
            // /b. A trailing colon adds it as well.
            dirs.push_back(entry.empty() ? DEFAULT_DIR : entry);
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    } else {
        if (env.home)
            dirs.push_back(platform::join_path(*env.home, ".terminfo"));
        for (const char* dir :
             {"/etc/terminfo", "/lib/terminfo", DEFAULT_DIR, "/boot/system/data/terminfo"}) {
            dirs.emplace_back(dir);
        }
    }
    return dirs;
}

std::optional<TermInfo> find_terminal_description(const TerminfoEnvironment& env) {
    if (!env.term)
        return std::nullopt;
    if (is_safe_terminal_name(*env.term)) {
        const std::string& name = *env.term;
        const std::string by_char(1, name.front());
        // Entries are filed under the name's first character or its hex code, so "xterm" is tried
        // as x/xterm and then 78/xterm. The unsigned cast keeps a byte above 7F from being
        // formatted as a negative number.
        const std::string by_hex = fmt::format("{:x}", static_cast<unsigned char>(name.front()));
        for (const std::string& dir : terminfo_search_dirs(env)) {
            if (!platform::path_exists(dir))
                continue;
            for (const std::string& sub : {by_char, by_hex}) {
                const std::string path = platform::join_path(platform::join_path(dir, sub), name);
                if (auto description = read_description(path))
                    return description;
            }
        }
    }
    // Also reached when TERM was refused as a file name, but not when TERM is unset, which
    // returned at the top.
    if (env.msyscon == "mintty.exe")
        return msyscon_builtin_terminfo();
    return std::nullopt;
}

}  // namespace runner
