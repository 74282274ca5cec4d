#pragma once
// The compiled descriptions the system ships (Debian: ncurses-base).

#include <optional>
#include <string>

#include "platform/files/filesystem.hpp"

namespace console_test {

// The directory holding the system's xterm description, if any.
inline std::optional<std::string> system_terminfo_dir() {
    for (const char* dir : {"/lib/terminfo", "/usr/share/terminfo"}) {
        if (platform::is_regular_file(std::string(dir) + "/x/xterm"))
            return dir;
    }
    return std::nullopt;
}

inline std::optional<std::string> system_description(const std::string& name) {
    const std::optional<std::string> dir = system_terminfo_dir();
    if (!dir)
        return std::nullopt;
    auto bytes = platform::read_file(*dir + "/" + name.substr(0, 1) + "/" + name);
    if (!bytes.ok())
        return std::nullopt;
    return bytes.value();
}

}  // namespace console_test
