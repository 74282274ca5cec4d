#pragma once
// Ending the process with a status once a run is over and its output flushed.

namespace platform {

// Flushes the C and C++ standard streams and ends the process with `status`. On POSIX this
// is a normal exit (static destructors and exit handlers run, sanitizers report). On
// Windows the process ends at once without them: the thread library's exit handler can
// wait forever for a lock that a thread which has ended still held, so a finished run
// would hang on its way out.
[[noreturn]] void end_process(int status);

// The same without static destructors or exit handlers on any platform, for ending while
// other threads may still be running.
[[noreturn]] void end_process_at_once(int status);

}  // namespace platform
