#pragma once
// The children running right now, in a form a signal handler may read (POSIX builds only):
// a crash of this process ends each of them and its process group before the process dies,
// where nothing else of the exit clean-up may run.

#include <sys/types.h>

namespace platform::detail {

// Notes `pid`, which leads its own process group; the answer is the slot to forget it by,
// or -1 when every slot is taken (that child is then left to the ordinary clean-up).
int note_running_child(pid_t pid);

// Forgets the child in `slot` (nothing for -1). Called before the child is reaped, so a
// handler never signals an id that may have been reused.
void forget_running_child(int slot);

// Sends SIGKILL to every noted child and its process group. Async-signal-safe.
void kill_running_children() noexcept;

}  // namespace platform::detail
