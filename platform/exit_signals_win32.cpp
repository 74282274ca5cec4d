#include <windows.h>

#include <mutex>

#include "platform/exit_cleanup.hpp"
#include "platform/exit_signals.hpp"

namespace platform {
namespace {

// Runs on a thread of its own, so the clean-up may lock and remove files here. Returning
// FALSE passes the event on to the default handler, which ends the process as usual.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            run_exit_cleanups_for_request();
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void end_cleanly_on_exit_signals() {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(on_console_event, TRUE); });
}

}  // namespace platform
