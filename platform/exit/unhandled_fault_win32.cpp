#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/exit/exit_cleanup.hpp"
#include "platform/exit/unhandled_fault.hpp"

namespace platform {
namespace {

std::atomic<FaultAnnouncer> announcer{nullptr};
// The C runtime's own filter, which was there first: it resumes a C++ exception that found
// no handler, so that std::terminate runs for it as it should.
LPTOP_LEVEL_EXCEPTION_FILTER runtime_filter = nullptr;
// The thread that is ending the process, 0 while none is.
std::atomic<DWORD> ending_thread{0};

LONG WINAPI end_process(EXCEPTION_POINTERS* fault) {
    if (runtime_filter != nullptr && runtime_filter(fault) == EXCEPTION_CONTINUE_EXECUTION)
        return EXCEPTION_CONTINUE_EXECUTION;
    const EXCEPTION_RECORD& record = *fault->ExceptionRecord;
    const DWORD self = ::GetCurrentThreadId();
    DWORD expected = 0;
    if (ending_thread.compare_exchange_strong(expected, self)) {
        // The module the fault is in tells a fault of the program from one of the system
        // (or of an emulator's) own libraries.
        char module[MAX_PATH] = "an unknown module";
        HMODULE owner = nullptr;
        if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCSTR>(record.ExceptionAddress), &owner) &&
            ::GetModuleFileNameA(owner, module, sizeof module) == 0)
            std::snprintf(module, sizeof module, "an unknown module");
        const char* base = module;
        for (const char* c = module; *c != '\0'; ++c)
            if (*c == '\\' || *c == '/')
                base = c + 1;
        char what[64 + MAX_PATH];
        std::snprintf(what, sizeof what, "exception 0x%08lx at 0x%llx in %s",
                      static_cast<unsigned long>(record.ExceptionCode),
                      static_cast<unsigned long long>(
                          reinterpret_cast<std::uintptr_t>(record.ExceptionAddress)),
                      base);
        if (const FaultAnnouncer announce = announcer.load())
            announce(what);
        run_exit_cleanups();
    } else if (expected != self) {
        ::Sleep(INFINITE);  // the first faulting thread ends the process
    }
    // A fault while announcing or cleaning up ends the process at once.
    ::TerminateProcess(::GetCurrentProcess(), record.ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void end_process_on_unhandled_fault(FaultAnnouncer announce) {
    announcer.store(announce);
    // A function-local static, not std::call_once, whose inline code needs libstdc++'s
    // thread-local storage model (see cmake/clang-pdb-w64-x86_64.cmake).
    [[maybe_unused]] static const bool installed = [] {
        runtime_filter = ::SetUnhandledExceptionFilter(end_process);
        return true;
    }();
}

}  // namespace platform
