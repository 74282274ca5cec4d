#include "platform/child/child_exit_posix.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/child/pipes_posix.hpp"
#include "platform/owned_fd_posix.hpp"

namespace platform::detail {
namespace {

// A descriptor that becomes readable when the child exits; invalid where the kernel has
// none (older kernels, filtered system calls).
OwnedFd open_process_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0)
        return OwnedFd(static_cast<int>(fd));
#else
    (void)pid;
#endif
    return OwnedFd();
}

}  // namespace

bool has_exited(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR)
            return true;  // nothing left to wait for
    }
    return info.si_pid != 0;
}

bool wait_for_exit(pid_t pid, Deadline deadline) {
    if (has_exited(pid))
        return true;
    const OwnedFd process = open_process_fd(pid);
    if (process.valid()) {
        pollfd watch{process.get(), POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&watch, 1, poll_timeout(deadline));
            if (has_exited(pid))
                return true;
            // Readable while it cannot be waited for yet: a child that another process traces
            // has ended, but is this process's to wait for only once its tracer let go.
            if (ready > 0)
                break;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }
    // Without a process descriptor (or one that no longer tells): look again after short,
    // growing pauses.
    auto pause = std::chrono::milliseconds(1);
    while (!has_exited(pid)) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace platform::detail
