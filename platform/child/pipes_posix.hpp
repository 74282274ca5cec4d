#pragma once
// A child's three pipes served from the calling thread with poll(): its input written,
// both outputs collected into bounded sinks, until both outputs close or a limit is reached
// (POSIX builds only).

#include <string_view>

#include "platform/child/bounded_sink.hpp"
#include "platform/child/child_process.hpp"
#include "platform/owned_fd_posix.hpp"

namespace platform::detail {

struct ChildPipes {
    OwnedFd input;  // closed once everything is written or the child stops reading
    OwnedFd output;
    OwnedFd errors;
};

// A read error empties that stream's sink, which callers treat as no output. Stopped: a sink
// refused more, or there was no memory for the read buffer or the poll.
PipesEnd pump_child_pipes(ChildPipes& pipes, std::string_view input_bytes, BoundedSink& output,
                          BoundedSink& errors, Deadline deadline);

// Milliseconds until the deadline for poll(): -1 without one, 0 once it has passed.
int poll_timeout(Deadline deadline);

}  // namespace platform::detail
