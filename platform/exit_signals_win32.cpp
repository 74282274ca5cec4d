#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/exit_cleanup.hpp"
#include "platform/exit_signals.hpp"

namespace platform {
namespace {

std::atomic<bool> request_seen{false};

// Runs on a thread of its own, so the clean-up may lock and remove files here. The process
// then ends here too, with the status the default handler would give (STATUS_CONTROL_C_EXIT
// for every one of these events), but without the library and thread detaching that the
// default handler's ExitProcess would run while other threads still work.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    // A second event while the clean-up runs ends the process at once.
    if (!request_seen.exchange(true))
        run_exit_cleanups_for_request();
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void end_cleanly_on_exit_signals() {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(on_console_event, TRUE); });
}

}  // namespace platform
