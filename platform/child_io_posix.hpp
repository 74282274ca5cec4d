#pragma once
// A child's three pipes served from the calling thread with poll(): its input written,
// both outputs collected into bounded sinks, until both outputs close or a limit is reached
// (POSIX builds only).

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/bounded_sink.hpp"
#include "platform/owned_fd_posix.hpp"

namespace platform::detail {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

enum class PumpEnd { OutputsClosed, TimeLimit, OutputLimit, OutOfMemory };

struct ChildPipes {
    OwnedFd input;  // closed once everything is written or the child stops reading
    OwnedFd output;
    OwnedFd errors;
};

// A read error empties that stream's sink, which callers treat as no output.
PumpEnd pump_child_pipes(ChildPipes& pipes, std::string_view input_bytes, BoundedSink& output,
                         BoundedSink& errors, Deadline deadline);

// Milliseconds until the deadline for poll(): -1 without one, 0 once it has passed.
int poll_timeout(Deadline deadline);

}  // namespace platform::detail
