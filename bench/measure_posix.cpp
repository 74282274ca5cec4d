// Runs one command with its standard output discarded and prints its wall time, its peak
// resident memory and the processor time it and the children it waited for used:
// "<wall ns> <KiB> <cpu ns>". Fails when the command does. On a loaded machine the processor
// time says more than the wall time, which then mostly measures waiting for a core.
// With --cpu N the command and everything it starts run on processor N alone.
//     bench_measure [--cpu N] PROGRAM [ARGS...]

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--cpu") {
        // Set before the command starts, so it and its children inherit it.
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(std::atoi(argv[2]), &only);
        if (::sched_setaffinity(0, sizeof only, &only) != 0) {
            std::perror("bench_measure: sched_setaffinity");
            return 1;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_measure [--cpu N] PROGRAM [ARGS...]\n");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_measure: %s: %s\n", argv[1], std::strerror(spawned));
        return 1;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("bench_measure: wait4");
            return 1;
        }
    }
    const auto wall = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_measure: %s failed (wait status %d)\n", argv[1], status);
        return 1;
    }
    const auto nanoseconds = [](const timeval& time) {
        return static_cast<long long>(time.tv_sec) * 1'000'000'000LL +
               static_cast<long long>(time.tv_usec) * 1'000LL;
    };
    std::printf(
        "%lld %ld %lld\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count()),
        usage.ru_maxrss, nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime));
    return 0;
}
