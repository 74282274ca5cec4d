#include "platform/child/start_process_posix.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/owned_fd_posix.hpp"

namespace platform::detail {
namespace {

// What the child reads between the fork and the exec: nothing it has to build itself.
struct ChildSteps {
    const StartPlan& plan;
    int report;    // write end of the pipe the child reports a failed start on
    pid_t parent;  // this process, to notice a parent that ended before the child was bound to it
    int close_limit;  // the open-file limit, for closing one by one where nothing lists them
};

// Where close_range is refused (a seccomp filter, a kernel before 5.9): closes each
// descriptor the directory /proc/self/fd lists, but `keep` and 0 to 2. The entries are read
// with getdents64 into a buffer on the stack, as nothing may be allocated here. False when
// the list cannot be read.
bool close_listed(int keep) {
#if defined(__linux__) && defined(SYS_getdents64)
    const int list = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list < 0)
        return false;
    alignas(8) char buffer[1024];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, list, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(list);
            return got == 0;
        }
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char* name = buffer + at + 19;
            at += length;
            int fd = 0;
            bool number = *name != '\0';
            for (const char* digit = name; *digit != '\0'; ++digit) {
                number = number && *digit >= '0' && *digit <= '9';
                fd = fd * 10 + (*digit - '0');
            }
            // Closing an entry never moves the ones after it: the list goes by number.
            if (number && fd > 2 && fd != keep && fd != list)
                ::close(fd);
        }
    }
#else
    (void)keep;
    return false;
#endif
}

// Closes every descriptor above 2 but `keep`: with close_range, else those /proc/self/fd
// lists, else (no /proc) one by one below `limit` (the open-file limit when the start was
// prepared). `use_close_range` false stands for a system that refuses it.
void close_all_but(int keep, int limit, bool use_close_range) {
    const auto kept = static_cast<unsigned>(keep);
#if defined(SYS_close_range)
    if (use_close_range && (kept == 3 || ::syscall(SYS_close_range, 3U, kept - 1, 0U) == 0) &&
        ::syscall(SYS_close_range, kept + 1, ~0U, 0U) == 0)
        return;
#else
    (void)use_close_range;
#endif
    if (close_listed(keep))
        return;
    for (int fd = 3; fd < limit; ++fd)
        if (fd != keep)
            ::close(fd);
}

// Reports `error` to the parent and ends the child.
[[noreturn]] void fail_start(int report, int error) {
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Runs in the child, which shares the parent's memory until the exec: system calls only, no
// allocation, no exceptions. Every signal is blocked on entry (the parent's mask).
[[noreturn]] void exec_in_child(const ChildSteps& steps) {
    const StartPlan& plan = steps.plan;
    // The runner ignores SIGPIPE for itself and a parent may have left other signals ignored
    // or handled; the program starts with every one at its default.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);  // refused for the few the C library keeps
    }
    // A group of its own, so that it and whatever it starts can be ended together.
    if (::setpgid(0, 0) != 0)
        fail_start(steps.report, errno);
#if defined(__linux__)
    // Ended by the system with the thread that started it, even when this process is killed
    // outright; a parent that is already gone would never send it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail_start(steps.report, errno);
    if (::getppid() != steps.parent)
        ::_exit(127);
#endif
    // The three ends become 0, 1 and 2 through copies above 2, so that an end that is itself
    // 0, 1 or 2 (this process started with a standard descriptor closed) is not overwritten
    // before it is used.
    const int sources[3] = {plan.input, plan.output, plan.errors};
    int copies[3];
    for (int i = 0; i < 3; ++i) {
        copies[i] = ::fcntl(sources[i], F_DUPFD_CLOEXEC, 3);
        if (copies[i] < 0)
            fail_start(steps.report, errno);
    }
    for (int i = 0; i < 3; ++i) {
        if (::dup2(copies[i], i) < 0)
            fail_start(steps.report, errno);
    }
    // Nothing else: a descriptor this process inherited without close-on-exec (a parent's log,
    // lock or pipe) would otherwise stay open in the program and whatever it leaves running.
    // The report pipe closes with the exec.
    close_all_but(steps.report, steps.close_limit, !plan.without_close_range);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // As execvp searches: a candidate that is missing or not allowed passes to the next one,
    // any other error ends the search; EACCES wins if no candidate ran.
    int error = ENOENT;
    bool denied = false;
    for (const std::string& candidate : plan.candidates) {
        ::execve(candidate.c_str(), plan.argv.data(), plan.envp.data());
        error = errno;
        switch (error) {
            case EACCES:
                denied = true;
                break;
            case ENOENT:
            case ENOTDIR:
            case ESTALE:
            case ENODEV:
            case ETIMEDOUT:
                break;
            default:
                fail_start(steps.report, error);
        }
    }
    fail_start(steps.report, denied ? EACCES : error);
}

// vfork: the parent waits until the child has run the program or ended, and nothing of the
// parent's memory is copied, so a start costs the same however large this process is.
pid_t fork_and_exec(const ChildSteps& steps) {
    const pid_t pid = ::vfork();
    if (pid == 0)
        exec_in_child(steps);
    return pid;
}

}  // namespace

std::vector<std::string> search_candidates(const std::string& program, const char* path) {
    if (program.empty() || program.find('/') != std::string::npos)
        return {program};
    std::vector<std::string> candidates;
    std::string_view directories = path != nullptr ? path : "/bin:/usr/bin";
    while (true) {
        const std::size_t colon = directories.find(':');
        const std::string_view directory = directories.substr(0, colon);
        // An empty entry stands for the current directory.
        candidates.push_back(directory.empty() ? program : std::string(directory) + "/" + program);
        if (colon == std::string_view::npos)
            break;
        directories.remove_prefix(colon + 1);
    }
    return candidates;
}

IoResult<pid_t> start_process(const StartPlan& plan) {
    int report_fds[2];
    if (::pipe2(report_fds, O_CLOEXEC) != 0)
        return IoError::last_os_error();
    const OwnedFd report_read(report_fds[0]);
    OwnedFd report_write(report_fds[1]);
    // Above 2, where the child's own ends go.
    if (report_write.get() < 3) {
        report_write = OwnedFd(::fcntl(report_write.get(), F_DUPFD_CLOEXEC, 3));
        if (!report_write.valid())
            return IoError::last_os_error();
    }

    // Closing one by one, where neither close_range nor /proc helps, stops at 65536.
    const ChildSteps steps{plan, report_write.get(), ::getpid(),
                           static_cast<int>(std::min(::sysconf(_SC_OPEN_MAX), 65536L))};
    // No handler of this process may run in the child while it shares this memory.
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = fork_and_exec(steps);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    report_write.reset();
    if (pid < 0)
        return IoError::from_os(fork_error);

    // Nothing to read once the program runs: the report pipe closed with the exec.
    int child_error = 0;
    ssize_t got = 0;
    while ((got = ::read(report_read.get(), &child_error, sizeof child_error)) < 0 &&
           errno == EINTR) {
    }
    if (got <= 0)
        return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return IoError::from_os(got == sizeof child_error ? child_error : EIO);
}

}  // namespace platform::detail
