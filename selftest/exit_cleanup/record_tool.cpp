// Stands in for the tool in the exit clean-up tests. Every start leaves a file named after
// its process id in the directory EXIT_CLEANUP_RECORDS, holding which of the runner's
// ending signals it starts with blocked (POSIX), then does what EXIT_CLEANUP_TOOL asks:
//
//   fail            exit with status 3 at once
//   hang            sleep; at most a minute, so one left behind does not stay for long
//   fail-then-hang  the first start fails, every later one hangs

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "platform/environment.hpp"
#include "platform/filesystem.hpp"

namespace {

unsigned long own_id() {
#ifdef _WIN32
    return ::GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

std::string blocked_signals() {
#ifdef _WIN32
    return "blocked: n/a";
#else
    sigset_t mask;
    sigemptyset(&mask);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::string text = "blocked:";
    for (auto [signal, name] : {std::pair{SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}})
        if (sigismember(&mask, signal) == 1)
            text += std::string(" ") + name;
    return text;
#endif
}

// Written under another name first, so a reader never sees a half-written record.
void leave_record(const std::string& dir) {
    const std::string name = std::to_string(own_id());
    const std::filesystem::path draft = std::filesystem::path(dir) / (name + ".draft");
    {
        std::ofstream out(draft, std::ios::binary);
        out << blocked_signals() << "\n";
    }
    std::filesystem::rename(draft, std::filesystem::path(dir) / name);
}

bool first_start(const std::string& dir) {
    return platform::create_private_dir(platform::join_path(dir, "first-start")).ok();
}

}  // namespace

int main() {
    const auto dir = platform::env_var("EXIT_CLEANUP_RECORDS");
    const std::string mode = platform::env_var("EXIT_CLEANUP_TOOL").value_or("hang");
    if (!dir)
        return 2;
    const bool fails = mode == "fail" || (mode == "fail-then-hang" && first_start(*dir));
    leave_record(*dir);
    if (fails)
        return 3;
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}
