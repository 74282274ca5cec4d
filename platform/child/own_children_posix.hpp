#pragma once
// The children this process started itself, told apart from the orphans that come back to
// it (POSIX builds only). Once the process is a child subreaper (adopt_orphans, Linux),
// whatever a child started and left running (a helper that outlived it, a daemon in a
// session of its own) becomes a child of this process when its own parent ends, instead of
// escaping to init, and end_orphans ends and reaps it.

#include <sys/types.h>

#include <chrono>
#include <functional>

#include "platform/errors/io_error.hpp"

namespace platform::detail {

// Starts a child through `spawn`, which gives its process id, and notes it as this
// process's own, as one step as far as end_orphans is concerned. Before the first start,
// SIGCHLD is put back to its default: a parent may leave it ignored, and the system then
// reaps every child before it can be waited for.
IoResult<pid_t> start_own_child(const std::function<IoResult<pid_t>()>& spawn);

// For a child started above, once it has been reaped.
void forget_own_child(pid_t pid);

// Once the process adopts orphans (nothing otherwise):
// ends and reaps every child of this process that start_own_child did not start, round
// after round (a child that ends hands its own children on to this process), until none is
// left or the deadline has passed. Children in this process's own process group are left
// alone: whatever started them by other means put them there, while an orphan is in the
// group of the child it came from, or in one of its own.
void end_orphans(std::chrono::steady_clock::time_point deadline);

}  // namespace platform::detail
