// A killed process still finishes the system call it is in, so the exit clean-up must see
// the tool's children ended before it removes files. Runs the tool (the record tool in the
// environment's mode) on another thread, runs the clean-up once the tool has noted its
// start, and looks at once whether the tool has ended.
// Exits with 0 when it had; 1 when it was still running; 2 when it never started.

#include <sys/wait.h>

#include <thread>

#include "platform/child/run_child.hpp"
#include "platform/exit/exit_cleanup.hpp"
#include "platform/process/environment.hpp"
#include "selftest/exit_cleanup/noted_start.hpp"

int main() {
    const auto tool = platform::env_var("BUILD_EXE_zorbel");
    const auto records = platform::env_var("EXIT_CLEANUP_RECORDS");
    if (!tool || !records)
        return 2;
    std::thread running([&] {
        platform::ChildCommand command;
        command.program = *tool;
        (void)platform::run_child(command);
    });
    const pid_t pid = exit_cleanup_test::noted_start(*records);
    if (pid == 0) {
        platform::run_exit_cleanups();
        running.join();
        return 2;
    }

    platform::run_exit_cleanups();
    siginfo_t info{};
    // No child of ours any more (its runner reaped it) counts as ended too.
    const bool ended =
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 ||
        info.si_pid != 0;
    running.join();
    return ended ? 0 : 1;
}
