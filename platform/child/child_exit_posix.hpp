#pragma once
// Waiting for a child of this process to exit without reaping it (POSIX builds only): until
// the caller reaps it, the child stays at least a zombie, so its process id, and the id of
// the group it leads, cannot be reused under a signal sent to them.

#include <sys/types.h>

#include "platform/child/child_process.hpp"

namespace platform::detail {

// True once the child has exited, or when it is no child of ours any more (reaped).
bool has_exited(pid_t pid);

// Waits until the child has exited or the deadline passed; true when it exited.
bool wait_for_exit(pid_t pid, Deadline deadline);

}  // namespace platform::detail
