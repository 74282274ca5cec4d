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

// A process's parent, process group and start time (in clock ticks since boot).
struct Lineage {
    pid_t parent = 0;
    pid_t group = 0;
    unsigned long long start = 0;
};

struct OwnChildren {
    // Held while a child starts and while orphans are ended, so an orphan is never taken
    // for a child that has started but is not noted yet.
    std::mutex mutex;
    // How many starts hold each process id: an id may be reused and noted again before the
    // owner of its earlier holder has forgotten it.
    std::map<pid_t, int> started;
    // The children this process had before it started any (a helper that whoever started
    // the suite left running and then exec'ed the suite), with their start times; set at
    // the first start. Neither they nor anything older than the first start is ever ended.
    std::map<pid_t, unsigned long long> inherited;
    std::optional<unsigned long long> first_start;
    // Where the kernel lists no children: the first child's process id, and the system's
    // counts of started processes and of threads just before it started (see
    // ids_since_first_start).
    pid_t first_pid = 0;
    std::optional<unsigned long long> forks_at_first;
    std::optional<unsigned long long> threads_at_first;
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
// asked before any look through /proc.
bool has_children() {
    siginfo_t info{};
    while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR)
            return errno != ECHILD;
    }
    return true;
}

template <typename Number>
bool read_number(std::string_view& text, Number& number) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool skip_fields(std::string_view& text, int count) {
    for (int i = 0; i < count; ++i) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        const auto space = text.find(' ');
        if (space == std::string_view::npos)
            return false;
        text.remove_prefix(space);
    }
    return true;
}

// The whole of a small file of /proc, or nothing when it cannot be read.
std::optional<std::string> read_proc_file(const std::string& path) {
    const OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// From /proc/PID/stat: after the command name in parentheses (which may itself hold any
// character) come the state, the parent, the group and, 17 fields on, the start time.
std::optional<Lineage> lineage_of(pid_t pid) {
    const auto stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return std::nullopt;
    std::string_view text(*stat);
    const auto name_end = text.rfind(')');
    if (name_end == std::string_view::npos || text.size() < name_end + 4)
        return std::nullopt;
    text.remove_prefix(name_end + 4);  // ") S "
    Lineage lineage;
    if (!read_number(text, lineage.parent) || !read_number(text, lineage.group) ||
        !skip_fields(text, 16) || !read_number(text, lineage.start))
        return std::nullopt;
    return lineage;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The numeric names in a directory of /proc.
std::vector<pid_t> numeric_entries(const char* path) {
    std::vector<pid_t> numbers;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path));
    if (!dir)
        return numbers;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        pid_t number = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error == std::errc() && end == name.data() + name.size())
            numbers.push_back(number);
    }
    return numbers;
}

// Whether the kernel lists each thread's children (/proc/self/task/TID/children).
bool children_listed() {
    static const bool listed =
        ::access(("/proc/self/task/" + std::to_string(::getpid()) + "/children").c_str(), R_OK) ==
        0;
    return listed;
}

// The first number of a /proc file, after `label` where one is given.
std::optional<unsigned long long> proc_number(const char* path, std::string_view label = {}) {
    const auto text = read_proc_file(path);
    if (!text)
        return std::nullopt;
    std::string_view rest(*text);
    if (!label.empty()) {
        const auto at = rest.find(label);
        if (at == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(at + label.size());
    }
    unsigned long long number = 0;
    if (!read_number(rest, number))
        return std::nullopt;
    return number;
}

// Every process and thread the system has started since boot, and those that exist now.
std::optional<unsigned long long> forks_so_far() {
    return proc_number("/proc/stat", "\nprocesses ");
}
std::optional<unsigned long long> threads_now() {
    return proc_number("/proc/loadavg", "/");
}

// A cyclic range of process ids, both ends included.
struct IdWindow {
    pid_t first = 0;
    pid_t last = 0;
    bool contains(pid_t pid) const {
        return first <= last ? pid >= first && pid <= last : pid >= first || pid <= last;
    }
};

// The process ids given out since the first start: the system gives them out in turn,
// skipping those in use and starting again low after pid_max, so they run from the first
// child's id round to the last id given out, until the turn passes the first id again. To get
// there it must give out or skip about pid_max ids: each one given out is a start, each one
// skipped belonged to a thread that existed at the first start or started since. Nothing
// when that may have happened, or when the system does not tell (then every process is
// looked at).
std::optional<IdWindow> ids_since_first_start(const OwnChildren& own) {
    if (!own.forks_at_first || !own.threads_at_first)
        return std::nullopt;
    const auto last = proc_number("/proc/sys/kernel/ns_last_pid");
    const auto pid_max = proc_number("/proc/sys/kernel/pid_max");
    const auto forks = forks_so_far();
    if (!last || !pid_max || !forks || *forks < *own.forks_at_first)
        return std::nullopt;
    constexpr unsigned long long LOW_IDS_NEVER_REUSED = 300;
    const unsigned long long starts = *forks - *own.forks_at_first;
    if (2 * starts + *own.threads_at_first + LOW_IDS_NEVER_REUSED >= *pid_max)
        return std::nullopt;
    return IdWindow{own.first_pid, static_cast<pid_t>(*last)};
}

// The children of this process: from each thread's list where the kernel keeps one (an
// orphan comes back to whichever thread is alive), else by looking at every process, or at
// those that started within `window`, when given.
std::vector<pid_t> children_now(const std::optional<IdWindow>& window = std::nullopt) {
    std::vector<pid_t> children;
    if (!children_listed()) {
        const pid_t self = ::getpid();
        for (pid_t pid : numeric_entries("/proc")) {
            if (window && !window->contains(pid))
                continue;
            const auto lineage = lineage_of(pid);
            if (lineage && lineage->parent == self)
                children.push_back(pid);
        }
        return children;
    }
    for (pid_t task : numeric_entries("/proc/self/task")) {
        const auto listed = read_proc_file("/proc/self/task/" + std::to_string(task) + "/children");
        if (!listed)
            continue;  // a thread that has ended: its children moved to another
        std::string_view text(*listed);
        pid_t pid = 0;
        while (read_number(text, pid))
            children.push_back(pid);
    }
    return children;
}

// The children that a tool run left: not started here, not in this process's own process
// group (whatever started those put them there, while an orphan is in the group of the child
// it came from, or in one of its own), and younger than the first start.
std::vector<pid_t> orphans_now(const OwnChildren& own) {
    std::vector<pid_t> orphans;
    if (!own.first_start)
        return orphans;
    const pid_t self = ::getpid();
    const pid_t own_group = ::getpgrp();
    const std::optional<IdWindow> window =
        children_listed() ? std::nullopt : ids_since_first_start(own);
    for (pid_t pid : children_now(window)) {
        if (own.started.contains(pid))
            continue;
        const auto lineage = lineage_of(pid);
        if (!lineage || lineage->parent != self || lineage->group == own_group ||
            lineage->start < *own.first_start)
            continue;
        const auto inherited = own.inherited.find(pid);
        if (inherited != own.inherited.end() && inherited->second == lineage->start)
            continue;
        orphans.push_back(pid);
    }
    return orphans;
}

// At the first start: what this process has as children already is not the tools' doing.
// The system's counts are read then too, before the start, so that they count it.
void note_inherited(OwnChildren& own) {
    if (own.first_start)
        return;
    for (pid_t pid : children_now())
        if (const auto lineage = lineage_of(pid))
            own.inherited.emplace(pid, lineage->start);
    if (!children_listed()) {
        own.forks_at_first = forks_so_far();
        own.threads_at_first = threads_now();
    }
}

void note_first_start(OwnChildren& own, pid_t pid) {
    if (own.first_start)
        return;
    if (const auto lineage = lineage_of(pid))
        own.first_start = lineage->start;
    own.first_pid = pid;
}

}  // namespace

IoResult<pid_t> start_own_child(const std::function<IoResult<pid_t>()>& spawn) {
    static std::once_flag prepared;
    std::call_once(prepared, restore_default_child_signal);
    OwnChildren& own = own_children();
    std::lock_guard lock(own.mutex);
    if (adopting.load())
        note_inherited(own);
    PLATFORM_TRY_ASSIGN(const pid_t pid, spawn());
    ++own.started[pid];
    if (adopting.load())
        note_first_start(own, pid);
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
    // Rounds, as ended orphans hand on their own children, but no more than the deadline
    // allows: a chain that keeps forking cannot hold the run.
    while (has_children() && std::chrono::steady_clock::now() < deadline) {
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
