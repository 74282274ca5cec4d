#pragma once
// Starting a program that runs on by itself, with this process's environment. Only the
// stand-in uses it, to leave a process behind on purpose.

#include <cstdint>
#include <string>

#include "platform/errors/io_error.hpp"

namespace platform {

struct DetachedOptions {
    // Whether it shares this process's standard streams; otherwise they are closed to it
    // (the null device), as a background helper's are.
    bool shares_standard_streams = true;
    // A session of its own (setsid) on POSIX, a process group and no console of its own on
    // Windows, as a daemon starts; otherwise it stays in this process's group.
    bool own_session = false;
};

// Starts `program` (a path) with the single argument `argument`, without waiting for it.
// Returns its process id.
IoResult<std::uint64_t> start_detached(const std::string& program, const std::string& argument,
                                       const DetachedOptions& options = {});

}  // namespace platform
