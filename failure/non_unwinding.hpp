#pragma once
// Failures and faults that cannot propagate.

namespace failure {

// Installs the handler that turns a failure reaching a point it cannot propagate through
// (a destructor, a noexcept function) into "panic in a function that cannot unwind" and
// an abnormal end of the process; and makes a fault that nothing handles end the process
// with a line naming the thread, after the exit clean-ups, never as a success.
void install_non_unwinding_handler();

}  // namespace failure
