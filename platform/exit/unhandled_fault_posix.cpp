#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <mutex>

#include "platform/child/running_children_posix.hpp"
#include "platform/exit/unhandled_fault.hpp"
#include "platform/threads/signal_stack_posix.hpp"

namespace platform {
namespace {

// The signals of a crash of this process itself. Nothing of the exit clean-up may run in
// their handler (it locks and allocates), but the running children can still be ended:
// the tool must not outlive the suite. The homes stay.
constexpr std::array CRASH_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// What handled each crash signal before (a sanitizer's report, or the default action).
std::array<struct sigaction, CRASH_SIGNALS.size()> previous{};

void on_crash(int signal, siginfo_t* info, void* context) {
    detail::kill_running_children();
    for (std::size_t i = 0; i < CRASH_SIGNALS.size(); ++i) {
        if (CRASH_SIGNALS[i] != signal)
            continue;
        const struct sigaction& before = previous[i];
        ::sigaction(signal, &before, nullptr);
        if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
            before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
        }
    }
    // The default action from here on. A fault comes back when this returns; a signal sent
    // from outside is raised again, unblocked, to end the process by it. As PID 1 of a pid
    // namespace the kernel drops that signal (it has no handler then): the process ends
    // with the status a shell gives a death by it instead of running on.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    ::sigaction(signal, &defaults, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

// The default action of a crash signal still ends the process with a status that names the
// signal, once the running children are ended; nothing is written, so what a failure
// printed before it aborts stays as it was.
void end_process_on_unhandled_fault(FaultAnnouncer) {
    static std::once_flag once;  // a second call must not take this handler for the previous
    std::call_once(once, [] {
        // The handlers run on an alternate stack, so a stack overflow still reaches them;
        // every thread the runner starts has one of its own.
        detail::use_signal_stack_for_life();
        for (std::size_t i = 0; i < CRASH_SIGNALS.size(); ++i) {
            struct sigaction action {};
            action.sa_sigaction = on_crash;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            // A signal a parent left ignored stays ignored (a fault ends the process anyway).
            if (::sigaction(CRASH_SIGNALS[i], nullptr, &previous[i]) != 0 ||
                ((previous[i].sa_flags & SA_SIGINFO) == 0 && previous[i].sa_handler == SIG_IGN))
                continue;
            ::sigaction(CRASH_SIGNALS[i], &action, nullptr);
        }
    });
}

}  // namespace platform
