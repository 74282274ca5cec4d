#include "platform/child/process_group_posix.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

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

// True once the child has exited, or when it is no child of ours any more (reaped).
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
            if (ready > 0 || has_exited(pid))
                return has_exited(pid);
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }
    // Without a process descriptor: look again after short, growing pauses.
    auto pause = std::chrono::milliseconds(1);
    while (!has_exited(pid)) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return true;
}

// How long the exit clean-up waits for a killed child to be gone.
constexpr auto KILLED_CHILD_WAIT = std::chrono::seconds(5);

ExitStatus status_of(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw))
        status.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw))
        status.signal = WTERMSIG(raw);
    return status;
}

}  // namespace

ChildGroup::ChildGroup(pid_t pid)
    : pid_(pid), cleanup_(CleanupStage::EndChildren, [pid] {
          // A killed process still finishes the system call it is in (creating a file in its
          // home, say), so the files are removed only once the child has ended.
          ::kill(-pid, SIGKILL);
          (void)wait_for_exit(pid, std::chrono::steady_clock::now() + KILLED_CHILD_WAIT);
      }) {}

ChildGroup::~ChildGroup() {
    if (!reaped_) {
        end_group();
        reap_quietly();
    }
}

bool ChildGroup::exited() const {
    return has_exited(pid_);
}

bool ChildGroup::wait_exit(Deadline deadline) const {
    return wait_for_exit(pid_, deadline);
}

void ChildGroup::end_group() const {
    if (!reaped_)
        ::kill(-pid_, SIGKILL);
}

IoResult<ExitStatus> ChildGroup::reap(const ChildWaitSeam& seam) {
    // Callers reap a child that has exited or been killed. Once it is reaped, its group's id
    // may be reused, so the exit clean-up must not signal it any more.
    cleanup_.release();
    std::optional<IoError> failure;
    if (seam.before_wait) {
        auto allowed = seam.before_wait(static_cast<std::uint64_t>(pid_));
        if (!allowed.ok())
            failure = allowed.error();
    }
    int raw = 0;
    while (!failure && ::waitpid(pid_, &raw, 0) < 0) {
        if (errno != EINTR)
            failure = IoError::last_os_error();
    }
    if (failure) {
        end_group();
        reap_quietly();
        return *failure;
    }
    reaped_ = true;
    return status_of(raw);
}

void ChildGroup::reap_quietly() {
    cleanup_.release();
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

}  // namespace platform::detail
