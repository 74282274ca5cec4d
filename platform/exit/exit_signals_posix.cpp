#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child/run_child.hpp"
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

// Ends the process by `signal` with its default action, from this thread. As PID 1 of a pid
// namespace (a container started without an init) the kernel drops every signal that has
// no handler, the process's own included: it then ends with the status a shell gives a
// death by that signal.
[[noreturn]] void die_by(int signal) {
    take_default_action(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void die_at_once(int signal) {
    die_by(signal);
}

// From now on each of the signals ends the process at once: they reach this thread, the
// only one that does not block them. A handler, not the default action, which the kernel
// would drop as PID 1.
void end_at_once_on(const sigset_t& signals) {
    for (int signal : exit_signals()) {
        if (sigismember(&signals, signal) != 1)
            continue;
        struct sigaction action {};
        action.sa_handler = die_at_once;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

// Runs on a thread of its own, so the watcher can tell a repeat from a new request meanwhile.
void* clean_up_and_die(void* argument) {
    const int signal = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
    run_exit_cleanups_for_request();
    die_by(signal);
}

// The first signal in `watched` other than `repeat` to arrive before `until`, or 0.
int next_request(const sigset_t& watched, int repeat, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return 0;
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(nanos / 1000000000),
                            static_cast<long>(nanos % 1000000000)};
        const int signal = ::sigtimedwait(&watched, nullptr, &wait);
        if (signal > 0 && signal != repeat)
            return signal;
        // timed out, interrupted, or the same request again
    }
}

// Says on standard error what the clean-up of a request had not finished when its time was
// up; the process ends right after.
void tell_unfinished(int signal, std::chrono::steady_clock::duration limit) {
    std::string text =
        "warning: the clean-up after " + signal_name(signal) + " did not finish within " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
        " s; not removed or ended:";
    const std::vector<std::string> unfinished = unfinished_exit_cleanups();
    for (const std::string& what : unfinished)
        text += " " + what + (&what == &unfinished.back() ? "" : ",");
    if (unfinished.empty())
        text += " (unknown)";
    text += "\n";
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t put = ::write(2, rest.data(), rest.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
}

struct Watch {
    sigset_t signals;
    std::chrono::steady_clock::duration cleanup_limit;
};

void* watch(void* argument) {
    const Watch& watching = *static_cast<const Watch*>(argument);
    const sigset_t& watched = watching.signals;
    int signal = 0;
    while (::sigwait(&watched, &signal) != 0) {
    }
    const auto arrived = std::chrono::steady_clock::now();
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
    // A later request while the clean-up runs (a stuck clean-up, an impatient user) ends
    // the process at once; so does the end of the clean-up's time (a home on a file system
    // that no longer answers), with the request's own status.
    if (const int next = next_request(watched, signal, arrived + REPEAT_GRACE); next != 0)
        die_by(next);
    if (const int next = next_request(watched, 0, arrived + watching.cleanup_limit); next != 0)
        die_by(next);
    tell_unfinished(signal, watching.cleanup_limit);
    die_by(signal);
}

}  // namespace

void end_cleanly_on_exit_signals() {
    end_cleanly_on_exit_signals(REQUEST_CLEANUP_LIMIT);
}

void end_cleanly_on_exit_signals(std::chrono::milliseconds cleanup_limit) {
    static std::once_flag once;
    std::call_once(once, [cleanup_limit] {
        // Lives as long as the watcher, which lives as long as the process.
        static Watch watching;
        watching.cleanup_limit = cleanup_limit;
        sigset_t& watched = watching.signals;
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
        const int started = ::pthread_create(&watcher, &attributes, watch, &watching);
        ::pthread_attr_destroy(&attributes);
        // Without a watcher the signals must keep ending the process.
        if (started != 0)
            ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
    });
}

}  // namespace platform
