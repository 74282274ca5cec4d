/*
 * Starts a program through posix_spawn and returns its process id without reaping it, turning the
 * options into file actions and a spawn attribute that take effect before the program runs.
 */
#include <fcntl.h>
#include <spawn.h>

#include "platform/child/detached_process.hpp"

extern char** environ;

namespace platform {

IoResult<std::uint64_t> start_detached(const std::string& program, const std::string& argument,
                                       const DetachedOptions& options) {
    // argv takes pointers to writable characters, which the const parameters cannot give, so these
    // copies supply them and must last until the spawn returns.
    std::string program_text = program;
    std::string argument_text = argument;
    char* argv[] = {program_text.data(), argument_text.data(), nullptr};

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!options.shares_standard_streams) {
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    if (options.own_session)
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    // The error is the return value, not errno, so the destroy calls before the check cannot
    // disturb it.
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return IoError::from_os(error);
    return static_cast<std::uint64_t>(pid);
}

}  // namespace platform
