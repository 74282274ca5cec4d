#include <windows.h>

#include "platform/abort.hpp"
#include "platform/exit_cleanup.hpp"

namespace platform {

// Fail-fast (interrupt 0x29, the documented __fastfail sequence, which mingw lacks) skips
// every handler and ends the process with STATUS_STACK_BUFFER_OVERRUN (0xC0000409).
void abort_process() {
    run_exit_cleanups();
    asm volatile("int $0x29" : : "c"(FAST_FAIL_FATAL_APP_EXIT) : "memory");
    // Not reached on systems that know fail-fast; elsewhere end with the same status.
    TerminateProcess(GetCurrentProcess(), 0xC0000409);
    __builtin_trap();
}

}  // namespace platform
