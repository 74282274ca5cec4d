#include "runner/protocol/warnings_file.hpp"

#include "platform/files/filesystem.hpp"
#include "platform/stdio/stdio.hpp"

namespace runner {
namespace {

// Written once at the start of the process, read afterwards by any thread.
std::optional<std::string>& warnings_path() {
    static std::optional<std::string> path;
    return path;
}

}  // namespace

void set_warnings_file(std::optional<std::string> path) {
    warnings_path() = std::move(path);
}

void write_warning(std::string_view line) noexcept {
    (void)platform::write_stderr(line);
    append_to_warnings_file(line);
}

void append_to_warnings_file(std::string_view line) noexcept {
    const std::optional<std::string>& path = warnings_path();
    if (!path)
        return;
    try {
        (void)platform::append_file(*path, line);
    } catch (...) {
        // Out of memory converting the path: the warning is on standard error at least.
    }
}

}  // namespace runner
