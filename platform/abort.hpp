#pragma once

namespace platform {

// Ends the process at once, abnormally: abort() on POSIX; the fail-fast mechanism on
// Windows (status 0xC0000409). No cleanup, no flushing.
[[noreturn]] void abort_process();

}  // namespace platform
