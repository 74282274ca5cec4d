#pragma once
// What becomes of a fault that nothing handles, such as an access violation.

#include <string_view>

namespace platform {

// Told on the faulting thread what the fault was, before the process ends.
using FaultAnnouncer = void (*)(std::string_view what);

// Makes a fault that reaches the top of a thread end the process right there: `announce`
// runs, then the exit clean-ups, then the process ends with the fault's own status. On
// Windows the system would otherwise hand the process to a debugger, and Wine's ends it
// with status 0 when it fails itself: a crash that looks like success, with temporary
// files left behind. On POSIX the crash signals (also sent from outside) end the running
// tools and their process groups, hand over to what handled them before, and then take
// their default action, which ends the process with a status that names the signal;
// `announce` is not called, so nothing is written and the homes stay.
void end_process_on_unhandled_fault(FaultAnnouncer announce);

}  // namespace platform
