#include <spawn.h>

#include "platform/child/detached_process.hpp"

extern char** environ;

namespace platform {

IoResult<void> start_detached(const std::string& program, const std::string& argument) {
    std::string program_text = program;
    std::string argument_text = argument;
    char* argv[] = {program_text.data(), argument_text.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
        return IoError::from_os(error);
    return {};
}

}  // namespace platform
