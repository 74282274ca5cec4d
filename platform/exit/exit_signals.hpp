#pragma once
// The requests to end that a process can still act on: SIGINT, SIGTERM, SIGHUP and SIGQUIT
// on POSIX; Ctrl+C, Ctrl+Break, closing the console, logoff and shutdown on Windows. Each
// one runs the exit clean-ups (see exit_cleanup.hpp) and then ends the process as the
// request would have ended it, so its exit status still says what happened. A second
// request while the clean-up runs ends the process at once, without waiting for it.

namespace platform {

// Call once, before the process starts any other thread. On POSIX the signals are blocked
// in the calling thread, and so in every thread started after it, and one watcher thread
// takes them with sigwait: the clean-up locks and removes files, which a signal handler may
// not do. A signal ignored when this is called stays ignored. Children must be started with
// an empty signal mask. Later calls do nothing.
void end_cleanly_on_exit_signals();

}  // namespace platform
