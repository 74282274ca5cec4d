#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/exit/end_process.hpp"

namespace platform {

void end_process(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    // Not reached; TerminateProcess on the current process does not return.
    std::_Exit(status);
}

void end_process_at_once(int status) {
    end_process(status);
}

}  // namespace platform
