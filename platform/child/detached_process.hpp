#pragma once
// Starting a program that runs on by itself, sharing this process's standard streams and
// environment. Only the stand-in uses it, to leave a process behind on purpose.

#include <string>

#include "platform/io_error.hpp"

namespace platform {

// Starts `program` (a path) with the single argument `argument`, without waiting for it.
IoResult<void> start_detached(const std::string& program, const std::string& argument);

}  // namespace platform
