#include "platform/exit/unhandled_fault.hpp"

namespace platform {

// The default action of SIGSEGV, SIGBUS, SIGILL and SIGFPE ends the process with a status
// that names the signal, which no one can take for success.
void end_process_on_unhandled_fault(FaultAnnouncer) {}

}  // namespace platform
