#pragma once
// The requests to end that a process can still act on: SIGINT, SIGTERM, SIGHUP, SIGQUIT and
// every other signal that ends a process by default and is sent from outside it (SIGUSR1,
// SIGALRM, SIGXCPU, the real-time signals...) on POSIX; Ctrl+C, Ctrl+Break, closing the
// console, logoff and shutdown on Windows. Each one runs the exit clean-ups (see
// exit_cleanup.hpp) and then ends the process as the request would have ended it, so its
// exit status still says what happened. A second request while the clean-up runs ends the
// process at once, without waiting for it; on POSIX the same signal again within a moment
// of the first is no second request (a closed terminal sends SIGHUP twice).

#include <chrono>

namespace platform {

// Call once, before the process starts any other thread. On POSIX the signals are blocked
// in the calling thread, and so in every thread started after it, and one watcher thread
// takes them with sigwait: the clean-up locks and removes files, which a signal handler may
// not do. A signal ignored (or handled by the program's runtime) when this is called stays
// so. Children must be started with an empty signal mask. Later calls do nothing.
void end_cleanly_on_exit_signals();

#ifndef _WIN32
// How long the clean-up of one request may take on POSIX (a home on a file system that no
// longer answers, a tool that cannot be ended): once it is over, the process ends with the
// request's status all the same, after naming on standard error what the clean-up had not
// finished.
constexpr std::chrono::milliseconds REQUEST_CLEANUP_LIMIT = std::chrono::seconds(10);

// The same with another limit, for tests.
void end_cleanly_on_exit_signals(std::chrono::milliseconds cleanup_limit);
#endif

}  // namespace platform
