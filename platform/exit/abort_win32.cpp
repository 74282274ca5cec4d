#include <windows.h>

#include <cstdlib>

#include "platform/exit/abort.hpp"
#include "platform/exit/exit_cleanup.hpp"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace platform {

// Fail-fast (interrupt 0x29) skips every handler and ends the process with
// STATUS_STACK_BUFFER_OVERRUN (0xC0000409). MSVC has the __fastfail intrinsic for it;
// mingw-w64 lacks it, so GCC and Clang builds issue the documented instruction sequence.
void abort_process() {
    run_exit_cleanups();
#if defined(_MSC_VER)
    __fastfail(FAST_FAIL_FATAL_APP_EXIT);
#else
    asm volatile("int $0x29" : : "c"(FAST_FAIL_FATAL_APP_EXIT) : "memory");
    // Not reached on systems that know fail-fast; elsewhere end with the same status.
    TerminateProcess(GetCurrentProcess(), 0xC0000409);
    std::abort();
#endif
}

}  // namespace platform
