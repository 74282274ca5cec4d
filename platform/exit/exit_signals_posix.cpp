#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/exit/exit_cleanup.hpp"
#include "platform/exit/exit_signals.hpp"

namespace platform {
namespace {

// Every signal whose default action ends the process and that comes from outside it: the
// four requests proper, and the rest of that kind (timers, limits, user signals), which a
// suite has no other use for. Faults are unhandled_fault_posix.cpp's.
std::vector<int> exit_signals() {
    std::vector<int> signals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
#ifdef SIGPOLL
    signals.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
    // SIGRTMIN is the first one the C library leaves to programs.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        signals.push_back(signal);
#endif
    return signals;
}

// A closed terminal sends SIGHUP twice within a few milliseconds (the shell passes one on,
// the kernel sends another): a repeat of the same signal this soon is the same request.
constexpr auto REPEAT_GRACE = std::chrono::milliseconds(250);

// Ignored signals stay ignored; one that the program's runtime handles already (a
// profiler's SIGPROF, say) stays with it.
bool at_default(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_DFL;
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
    for (int signal : exit_signals())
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

// Runs on a thread of its own, so the watcher can tell a repeat from a new request meanwhile.
void* clean_up_and_die(void* argument) {
    const int signal = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
    run_exit_cleanups_for_request();
    die_by(signal);
}

// Takes the signals in `watched` until `until`, dropping repeats of `first`; the answer is
// false when another signal came, which then is pending again for end_at_once_on.
bool only_repeats_until(const sigset_t& watched, int first,
                        std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(nanos / 1000000000),
                            static_cast<long>(nanos % 1000000000)};
        const int signal = ::sigtimedwait(&watched, nullptr, &wait);
        if (signal < 0 || signal == first)
            continue;     // timed out, interrupted, or the same request again
        ::raise(signal);  // blocked here: stays pending until it is unblocked
        return false;
    }
}

void* watch(void* argument) {
    const sigset_t& watched = *static_cast<const sigset_t*>(argument);
    int signal = 0;
    while (::sigwait(&watched, &signal) != 0) {
    }
    const auto grace_ends = std::chrono::steady_clock::now() + REPEAT_GRACE;
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t cleaner;
    const bool started =
        ::pthread_create(&cleaner, &attributes, clean_up_and_die,
                         reinterpret_cast<void*>(static_cast<std::intptr_t>(signal))) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!started) {
        end_at_once_on(watched);
        clean_up_and_die(reinterpret_cast<void*>(static_cast<std::intptr_t>(signal)));
    }
    (void)only_repeats_until(watched, signal, grace_ends);
    // A later request while the clean-up runs (a stuck clean-up, an impatient user) ends
    // the process at once.
    end_at_once_on(watched);
    for (;;)
        ::pause();
}

}  // namespace

void end_cleanly_on_exit_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Lives as long as the watcher, which lives as long as the process.
        static sigset_t watched;
        sigemptyset(&watched);
        for (int signal : exit_signals())
            if (at_default(signal))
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
