#include "platform/child/own_children_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child/child_exit_posix.hpp"
#include "platform/owned_fd_posix.hpp"

namespace platform::detail {
namespace {

struct OwnChildren {
    // Held while a child starts and while orphans are ended, so an orphan is never taken
    // for a child that has started but is not noted yet.
    std::mutex mutex;
    // How many starts hold each process id: an id may be reused and noted again before the
    // owner of its earlier holder has forgotten it.
    std::map<pid_t, int> started;
};

OwnChildren& own_children() {
    static OwnChildren* const instance = new OwnChildren;  // outlives every user
    return *instance;
}

// Set once this process takes in what its children leave running.
std::atomic<bool> adopting{false};

void restore_default_child_signal() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) == 0 &&
        (current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0)) {
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        sigemptyset(&defaults.sa_mask);
        ::sigaction(SIGCHLD, &defaults, nullptr);
    }
}

// Whether this process has any child, running or not reaped yet: one cheap system call,
// asked before a look through every process.
bool has_children() {
    siginfo_t info{};
    while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR)
            return errno != ECHILD;
    }
    return true;
}

struct Lineage {
    pid_t parent = 0;
    pid_t group = 0;
};

bool read_number(std::string_view& text, pid_t& number) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// The parent and process group of a process, from /proc/PID/stat: after the command name
// in parentheses (which may itself hold any character) come the state, the parent and the
// group.
std::optional<Lineage> lineage_of(const std::string& pid) {
    const OwnedFd file(::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(file.get(), buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (got <= 0)
        return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(got));
    const auto name_end = text.rfind(')');
    if (name_end == std::string_view::npos || text.size() < name_end + 4)
        return std::nullopt;
    text.remove_prefix(name_end + 4);  // ") S "
    Lineage lineage;
    if (!read_number(text, lineage.parent) || !read_number(text, lineage.group))
        return std::nullopt;
    return lineage;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::vector<pid_t> orphans_now(const OwnChildren& own) {
    std::vector<pid_t> orphans;
    const std::unique_ptr<DIR, DirCloser> processes(::opendir("/proc"));
    if (!processes)
        return orphans;
    const pid_t self = ::getpid();
    const pid_t own_group = ::getpgrp();
    while (const dirent* entry = ::readdir(processes.get())) {
        const std::string name = entry->d_name;
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc() || end != name.data() + name.size())
            continue;
        const auto lineage = lineage_of(name);
        if (lineage && lineage->parent == self && lineage->group != own_group &&
            !own.started.contains(pid))
            orphans.push_back(pid);
    }
    return orphans;
}

}  // namespace

IoResult<pid_t> start_own_child(const std::function<IoResult<pid_t>()>& spawn) {
    static std::once_flag prepared;
    std::call_once(prepared, restore_default_child_signal);
    OwnChildren& own = own_children();
    std::lock_guard lock(own.mutex);
    PLATFORM_TRY_ASSIGN(const pid_t pid, spawn());
    ++own.started[pid];
    return pid;
}

void forget_own_child(pid_t pid) {
    OwnChildren& own = own_children();
    std::lock_guard lock(own.mutex);
    const auto found = own.started.find(pid);
    if (found != own.started.end() && --found->second == 0)
        own.started.erase(found);
}

void end_orphans(std::chrono::steady_clock::time_point deadline) {
    if (!adopting.load())
        return;
    OwnChildren& own = own_children();
    std::lock_guard lock(own.mutex);
    while (has_children()) {
        const std::vector<pid_t> orphans = orphans_now(own);
        if (orphans.empty())
            return;
        // Each is a child of ours that nothing but this (under the lock) reaps, so its id
        // cannot have been reused.
        for (pid_t pid : orphans)
            ::kill(pid, SIGKILL);
        for (pid_t pid : orphans) {
            if (!wait_for_exit(pid, deadline))
                return;
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

}  // namespace platform::detail

namespace platform {

void adopt_orphans() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef __linux__
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0)
            detail::adopting.store(true);
#endif
    });
}

}  // namespace platform
