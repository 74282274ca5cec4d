#include <windows.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "platform/exit/exit_cleanup.hpp"
#include "platform/exit/exit_signals.hpp"

namespace platform {
namespace {

std::atomic<bool> request_seen{false};

// With the status the default handler gives for every one of these events, but without the
// library and thread detaching that its ExitProcess would run while other threads work.
[[noreturn]] void end_as_the_console_would() {
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    // Not reached; TerminateProcess on the current process does not return.
    std::terminate();
}

void clean_up_then_end() {
    run_exit_cleanups_for_request();
    end_as_the_console_would();
}

// The system calls the handlers of one event after those of the one before have returned,
// so the clean-up runs on a thread of its own and a second Ctrl+C reaches this handler while
// it runs, and ends the process at once. After closing the console, logoff or shutdown the
// system ends the process as soon as the handler returns, so the handler waits then.
BOOL WINAPI on_console_event(DWORD event) {
    bool wait_for_the_clean_up = true;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            wait_for_the_clean_up = false;
            break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    if (request_seen.exchange(true))
        end_as_the_console_would();
    try {
        std::thread cleaning(clean_up_then_end);
        if (wait_for_the_clean_up)
            cleaning.join();  // never returns: the clean-up ends the process
        cleaning.detach();
    } catch (const std::system_error&) {
        clean_up_then_end();  // no thread to be had: here, then
    }
    return TRUE;
}

}  // namespace

void end_cleanly_on_exit_signals() {
    // A function-local static, not std::call_once, whose inline code needs libstdc++'s
    // thread-local storage model (see cmake/clang-pdb-w64-x86_64.cmake).
    [[maybe_unused]] static const bool installed =
        ::SetConsoleCtrlHandler(on_console_event, TRUE) != FALSE;
}

}  // namespace platform
