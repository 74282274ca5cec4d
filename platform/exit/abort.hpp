#pragma once

namespace platform {

// Ends the process abnormally: abort() on POSIX; the fail-fast mechanism on Windows (status
// 0xC0000409). Only the exit clean-ups run first (children ended, temporary files removed);
// no flushing, no other handlers.
[[noreturn]] void abort_process();

}  // namespace platform
