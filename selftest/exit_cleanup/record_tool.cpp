// Stands in for the tool in the exit clean-up tests. Every start leaves a file named after
// its process id in the directory EXIT_CLEANUP_RECORDS, holding which signals that a parent
// may have blocked or ignored it starts with blocked, which with ignored, and which
// descriptors beyond the standard three it has open (POSIX), then does what
// EXIT_CLEANUP_TOOL asks:
//
//   fail            exit with status 3 at once
//   hang            sleep; at most a minute, so one left behind does not stay for long
//   hang-through-console-events
//                   hang, and let no Ctrl+C or Ctrl+Break of its console end it, as a tool
//                   that handles them itself does (Windows; elsewhere the same as hang)
//   fail-then-hang  the first start fails, every later one hangs
//   leave-group     start a child that leads a process group of its own and hangs (it leaves
//                   a record too), join that group, then hang (POSIX)
//   exit-on-go      sleep until the file "go" appears in EXIT_CLEANUP_RECORDS (at most a
//                   minute), then exit with status 0
//   group-helper    start a child in its own process group that hangs (it leaves a record
//                   too), then hang (POSIX)
//   traced          start a helper in a session of its own that traces this process without
//                   ever waiting for it (it leaves a record too, and the file "traced" or
//                   "untraceable"), then hang: once killed, this process cannot be waited
//                   for by its parent while the helper lives (Linux)
//   bind-mount      bind-mount the directory EXIT_CLEANUP_OUTSIDE on "cache" in TAVRIN_HOME
//                   (leaving the file "mounted" or "unmountable"), then exit with status 3
//                   (Linux)

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#endif

#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"

namespace {

unsigned long own_id() {
#ifdef _WIN32
    return ::GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

std::string signal_settings() {
#ifdef _WIN32
    return "blocked: n/a";
#else
    constexpr std::pair<int, const char*> NOTED[] = {{SIGINT, "INT"},   {SIGTERM, "TERM"},
                                                     {SIGHUP, "HUP"},   {SIGQUIT, "QUIT"},
                                                     {SIGCHLD, "CHLD"}, {SIGPIPE, "PIPE"}};
    sigset_t mask;
    sigemptyset(&mask);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::string blocked = "blocked:";
    std::string ignored = "ignored:";
    for (auto [signal, name] : NOTED) {
        if (sigismember(&mask, signal) == 1)
            blocked += std::string(" ") + name;
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            ignored += std::string(" ") + name;
    }
    std::string open = "open:";
    for (int fd = 3; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0)
            open += " " + std::to_string(fd);
    return blocked + "\n" + ignored + "\n" + open;
#endif
}

// Written under another name first, so a reader never sees a half-written record.
void leave_record(const std::string& dir) {
    const std::string name = std::to_string(own_id());
    const std::filesystem::path draft = std::filesystem::path(dir) / (name + ".draft");
    // Looked at before the record's own file is open.
    const std::string settings = signal_settings();
    {
        std::ofstream out(draft, std::ios::binary);
        out << settings << "\n";
    }
    std::filesystem::rename(draft, std::filesystem::path(dir) / name);
}

bool first_start(const std::string& dir) {
    return platform::create_private_dir(platform::join_path(dir, "first-start")).ok();
}

#ifndef _WIN32
// The child leads a group of its own (set on both sides, so neither depends on who runs
// first), and this process joins it: its own group is then empty.
bool join_new_group(const std::string& dir) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setpgid(0, 0);
        leave_record(dir);
        ::sleep(60);
        ::_exit(0);
    }
    ::setpgid(child, child);
    return ::setpgid(0, child) == 0;
}

// A child that stays in this process's group.
bool start_group_helper(const std::string& dir) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        leave_record(dir);
        ::sleep(60);
        ::_exit(0);
    }
    return true;
}
#endif

#ifdef __linux__
void mark(const std::string& dir, const char* name) {
    (void)platform::write_file(platform::join_path(dir, name), "");
}

// The helper traces this process from a session of its own, which ending this process's
// group does not reach.
bool start_tracer(const std::string& dir) {
    const pid_t traced = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        leave_record(dir);
        mark(dir, ::ptrace(PTRACE_SEIZE, traced, nullptr, nullptr) == 0 ? "traced" : "untraceable");
        ::sleep(60);
        ::_exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!platform::path_exists(platform::join_path(dir, "traced")) &&
           !platform::path_exists(platform::join_path(dir, "untraceable")) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

void bind_outside_into_home(const std::string& dir) {
    const auto outside = platform::env_var("EXIT_CLEANUP_OUTSIDE");
    const auto home = platform::env_var("TAVRIN_HOME");
    if (!outside || !home)
        return mark(dir, "unmountable");
    const std::string cache = platform::join_path(*home, "cache");
    ::mkdir(cache.c_str(), 0700);
    mark(dir, ::mount(outside->c_str(), cache.c_str(), nullptr, MS_BIND, nullptr) == 0
                  ? "mounted"
                  : "unmountable");
}
#endif

#ifdef _WIN32
BOOL WINAPI ignore_event(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}
#endif

}  // namespace

int main() {
    const auto dir = platform::env_var("EXIT_CLEANUP_RECORDS");
    const std::string mode = platform::env_var("EXIT_CLEANUP_TOOL").value_or("hang");
    if (!dir)
        return 2;
    const bool fails = mode == "fail" || (mode == "fail-then-hang" && first_start(*dir));
#ifdef _WIN32
    // Before the record, so that a noted tool already ignores the events.
    if (mode == "hang-through-console-events" && !::SetConsoleCtrlHandler(ignore_event, TRUE))
        return 4;
#else
    if (mode == "leave-group" && !join_new_group(*dir))
        return 4;
    if (mode == "group-helper" && !start_group_helper(*dir))
        return 4;
#endif
#ifdef __linux__
    if (mode == "traced" && !start_tracer(*dir))
        return 4;
    if (mode == "bind-mount") {
        bind_outside_into_home(*dir);
        return 3;
    }
#endif
    leave_record(*dir);
    if (fails)
        return 3;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const std::string go = platform::join_path(*dir, "go");
    while (std::chrono::steady_clock::now() < until) {
        if (mode == "exit-on-go" && platform::path_exists(go))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
