#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/exit/exit_cleanup.hpp"
#include "platform/exit/exit_signals.hpp"

namespace platform {
namespace {

constexpr int EXIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void take_default_action(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// From now on each of the signals ends the process at once, by its default action: they
// reach this thread, the only one that does not block them.
void end_at_once_on(const sigset_t& signals) {
    for (int signal : EXIT_SIGNALS)
        if (sigismember(&signals, signal) == 1)
            take_default_action(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

// Ends the process by `signal` with its default action, from this thread.
[[noreturn]] void die_by(int signal) {
    take_default_action(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // Not reached: the default action of every watched signal ends the process.
    ::_exit(128 + signal);
}

void* watch(void* argument) {
    const sigset_t& watched = *static_cast<const sigset_t*>(argument);
    int signal = 0;
    while (::sigwait(&watched, &signal) != 0) {
    }
    // A second request while the clean-up runs (a stuck clean-up, an impatient user) ends
    // the process at once.
    end_at_once_on(watched);
    run_exit_cleanups_for_request();
    die_by(signal);
}

}  // namespace

void end_cleanly_on_exit_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Lives as long as the watcher, which lives as long as the process.
        static sigset_t watched;
        sigemptyset(&watched);
        for (int signal : EXIT_SIGNALS)
            if (!ignored(signal))
                sigaddset(&watched, signal);
        if (::pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0)
            return;
        pthread_attr_t attributes;
        ::pthread_attr_init(&attributes);
        ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t watcher;
        const int started = ::pthread_create(&watcher, &attributes, watch, &watched);
        ::pthread_attr_destroy(&attributes);
        // Without a watcher the signals must keep ending the process.
        if (started != 0)
            ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
    });
}

}  // namespace platform
